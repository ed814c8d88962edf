// SPDX-License-Identifier: MIT
#include "strip/input_cuts.h"

#include <algorithm>
#include <cstring>

#include "iiwg/digits.h"
#include "iiwg/iiwg_format.h"
#include "io/file_system.h"

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 15;

// The file read forward from an offset, line end by line end, in chunks.
class LineScan {
 public:
  LineScan(int fd, std::int64_t from) : fd_(fd), next_(from) {}

  // Where the next line feed lies, the scan going on after it; -1 when the
  // data end before one: at the end of the file, a Ctrl-Z or a failed read.
  std::int64_t NextLineFeed() {
    while (true) {
      if (next_ < at_ || next_ >= at_ + static_cast<std::int64_t>(length_)) {
        if (!Fill()) return -1;
      }
      const char* from = buffer_ + (next_ - at_);
      const char* end = buffer_ + length_;
      const auto* feed = static_cast<const char*>(std::memchr(from, '\n', end - from));
      const char* stop = feed != nullptr ? feed : end;
      if (std::memchr(from, kCtrlZ, stop - from) != nullptr) return -1;
      next_ = at_ + (stop - buffer_) + (feed != nullptr ? 1 : 0);
      if (feed != nullptr) return next_ - 1;
    }
  }

  // The `size` bytes at `offset` into `out`; false when the data end before.
  bool Peek(std::int64_t offset, char* out, std::size_t size) const {
    if (offset >= at_ &&
        offset + static_cast<std::int64_t>(size) <= at_ + static_cast<std::int64_t>(length_)) {
      std::memcpy(out, buffer_ + (offset - at_), size);
      return true;
    }
    std::size_t got = 0;
    return !FileSystemInUse().ReadAt(fd_, offset, out, size, got) && got == size;
  }

 private:
  bool Fill() {
    at_ = next_;
    length_ = 0;
    IoError error = FileSystemInUse().ReadAt(fd_, at_, buffer_, kChunk, length_);
    return !error && length_ > 0;
  }

  const int fd_;
  std::int64_t next_;
  std::int64_t at_ = 0;
  std::size_t length_ = 0;
  char buffer_[kChunk];
};

// The line feeds among the `size` bytes at `data`, eight bytes at a time:
// counted byte by byte, they would cost more than the reading.
std::int32_t LineFeeds(const char* data, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  std::int32_t count = 0;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + i, sizeof word);
    // A byte of `x` is 0 where `word` holds a line feed; exactly those get
    // their high bit set in `zero`, whose bytes, as 0 or 1, the product
    // adds up in its top byte.
    std::uint64_t x = word ^ (kOnes * '\n');
    std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    count += static_cast<std::int32_t>(((zero >> 7) * kOnes) >> 56);
  }
  return count + static_cast<std::int32_t>(std::count(data + i, data + size, '\n'));
}

// Whether the field of `text` ends in a digit, as a number right-justified
// in it does.
bool RightJustified(const char* text) {
  return text[kCountWidth - 1] >= '0' && text[kCountWidth - 1] <= '9';
}

// Whether the line of `text` (its first kLineWidth characters) reads as a
// block's counts line: fields of numbers right-justified to the last
// column, the five counts given, a year, a month and some days, and a key
// total that the day counts on the line add up to, or, with days beyond
// them, do not pass. Sparse value lines, of blanks and a few values, read
// as numbers too, but not as all of these.
bool LooksLikeCountsLine(const char* text) {
  constexpr int kCounts = kKeyTotalColumns.last / kCountWidth;
  std::int32_t fields[kLineWidth / kCountWidth];
  for (int i = 0; i < kLineWidth / kCountWidth; ++i) {
    const char* field = text + static_cast<std::ptrdiff_t>(i) * kCountWidth;
    if (!ParseNumberField(field, kCountWidth, fields[i])) return false;
    if (!RightJustified(field) && (i < kCounts || std::memcmp(field, "    ", kCountWidth) != 0)) {
      return false;
    }
  }
  auto field = [&](Columns columns) { return fields[(columns.first - 1) / kCountWidth]; };
  std::int32_t characteristics = field(kCharacteristicCountColumns);
  std::int32_t days = field(kDayCountColumns);
  if (field(kYearColumns) <= 0 || field(kMonthColumns) <= 0 || days <= 0 || days > kMaxDays ||
      characteristics < 0 || characteristics > kMaxCharacteristics) {
    return false;
  }
  std::int64_t keys = 0;
  const std::int32_t* dayCounts = fields + kCounts;
  for (int d = 0; d < std::min(days, kDaysOnCountsLine); ++d)
    keys += dayCounts[d];
  std::int32_t total = field(kKeyTotalColumns);
  return days <= kDaysOnCountsLine ? keys == total : keys <= total;
}

}  // namespace

InputCuts::InputCuts(int fd, std::int64_t size, std::int64_t stride)
    : fd_(fd),
      size_(size),
      stride_(stride),
      count_(static_cast<std::size_t>(std::max<std::int64_t>(1, (size + stride - 1) / stride))),
      stretches_(count_) {}

std::size_t InputCuts::After(std::int64_t offset) const {
  if (offset < 0) return 0;
  return std::min(count_, static_cast<std::size_t>(offset / stride_) + 1);
}

bool InputCuts::GuessBlockStart(std::size_t cut, std::int64_t& start,
                                std::int32_t& linesFromCut) const {
  const std::int64_t from = Offset(cut);
  const std::int64_t before = Offset(cut + 1);
  // From the byte before the cut: a line feed there makes the cut a line's
  // start.
  LineScan scan(fd_, from - 1);
  std::int64_t line = scan.NextLineFeed() + 1;
  if (line == 0) return false;
  std::int32_t feeds = line > from ? 1 : 0;
  std::int64_t emptyFrom = -1;  // the empty lines just before `line`, if any
  std::int32_t feedsBeforeEmpty = 0;
  while (line < before) {
    std::int64_t feed = scan.NextLineFeed();
    if (feed < 0) return false;
    char first = 0;
    bool empty = feed == line || (feed == line + 1 && scan.Peek(line, &first, 1) && first == '\r');
    if (empty) {
      if (emptyFrom < 0) {
        emptyFrom = line;
        feedsBeforeEmpty = feeds;
      }
    } else {
      char counts[kLineWidth];
      if (scan.Peek(feed + 1, counts, sizeof counts) && LooksLikeCountsLine(counts)) {
        start = emptyFrom >= 0 ? emptyFrom : line;
        linesFromCut = emptyFrom >= 0 ? feedsBeforeEmpty : feeds;
        return true;
      }
      emptyFrom = -1;
    }
    line = feed + 1;
    ++feeds;
  }
  return false;
}

InputCuts::Stretch InputCuts::CountStretch(std::size_t index) const {
  Stretch stretch;
  char buffer[kChunk];
  for (std::int64_t at = Offset(index), end = Offset(index + 1); at < end;) {
    std::size_t got = 0;
    std::size_t wanted = std::min<std::size_t>(kChunk, static_cast<std::size_t>(end - at));
    if (FileSystemInUse().ReadAt(fd_, at, buffer, wanted, got) || got == 0) {
      stretch.endsData = true;
      break;
    }
    const char* stop = buffer + got;
    if (const auto* ctrlZ = static_cast<const char*>(std::memchr(buffer, kCtrlZ, got))) {
      stop = ctrlZ;
      stretch.endsData = true;
    }
    stretch.lineFeeds += LineFeeds(buffer, static_cast<std::size_t>(stop - buffer));
    if (stretch.endsData) break;
    at += static_cast<std::int64_t>(got);
  }
  stretch.state = Stretch::State::kCounted;
  return stretch;
}

InputCuts::Stretch InputCuts::Counted(std::size_t index) {
  {
    MutexLock lock(&mutex_);
    while (stretches_[index].state == Stretch::State::kCounting)
      counted_.Wait(mutex_);
    if (stretches_[index].state == Stretch::State::kCounted) return stretches_[index];
    stretches_[index].state = Stretch::State::kCounting;
  }
  Stretch stretch = CountStretch(index);
  MutexLock lock(&mutex_);
  stretches_[index] = stretch;
  counted_.SignalAll();
  return stretch;
}

bool InputCuts::LinesBefore(std::size_t cut, std::int32_t& lines) {
  // Its own stretch first, which the pieces after it wait for.
  if (cut < count_) Counted(cut);
  lines = 0;
  for (std::size_t i = 0; i < cut; ++i) {
    Stretch stretch = Counted(i);
    if (stretch.endsData) return false;
    lines += stretch.lineFeeds;
  }
  return true;
}
