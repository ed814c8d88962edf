// SPDX-License-Identifier: MIT
// InputCuts: where a large input is cut, every `stride` bytes, so that its
// pieces are split at once, and what the stretches between two cuts hold:
// their line feeds, and whether a Ctrl-Z ends the data in them. Nothing in
// the data marks where a block starts, so a piece tried from a cut starts
// where the block there most likely starts; only the end of the piece before
// tells whether it does.
//
// Any thread may call it. A stretch is counted once, by the first thread that
// asks for it; the others wait for that count, which waits for nothing.
#ifndef IIWGSTRIP_STRIP_INPUT_CUTS_H_
#define IIWGSTRIP_STRIP_INPUT_CUTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/mutex.h"

class InputCuts {
 public:
  // The cuts of the `size` bytes of the file open as `fd`: at 0, then every
  // `stride` bytes.
  InputCuts(int fd, std::int64_t size, std::int64_t stride);
  InputCuts(const InputCuts&) = delete;
  InputCuts& operator=(const InputCuts&) = delete;

  std::size_t Count() const { return count_; }
  std::int64_t Offset(std::size_t cut) const {
    return cut < count_ ? static_cast<std::int64_t>(cut) * stride_ : size_;
  }
  // The first cut after `offset`; Count() when there is none.
  std::size_t After(std::int64_t offset) const;

  // Where the block that starts first at or after cut `cut` (after the
  // first) most likely starts, looked for from the first byte after a line
  // feed at or after the cut: before a line that is followed by a counts
  // line, and the empty lines before it; `linesFromCut` says how many line
  // feeds lie between the cut and it. False when none starts before the
  // next cut, or the data end before (a Ctrl-Z, a failed read).
  bool GuessBlockStart(std::size_t cut, std::int64_t& start, std::int32_t& linesFromCut) const;

  // The line feeds before cut `cut`, counting the stretches before it that
  // no thread has counted yet; false when the data end before it.
  bool LinesBefore(std::size_t cut, std::int32_t& lines) EXCLUDES(mutex_);

 private:
  struct Stretch {
    enum class State { kNotCounted, kCounting, kCounted } state = State::kNotCounted;
    std::int32_t lineFeeds = 0;
    bool endsData = false;  // a Ctrl-Z in it, or a failed read
  };
  // Stretch `index` counted, by this thread or another.
  Stretch Counted(std::size_t index) EXCLUDES(mutex_);
  Stretch CountStretch(std::size_t index) const;

  const int fd_;
  const std::int64_t size_;
  const std::int64_t stride_;
  const std::size_t count_;
  Mutex mutex_;
  CondVar counted_;
  std::vector<Stretch> stretches_ GUARDED_BY(mutex_);
};

#endif  // IIWGSTRIP_STRIP_INPUT_CUTS_H_
