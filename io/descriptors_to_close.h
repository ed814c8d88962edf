// SPDX-License-Identifier: MIT
// DescriptorsToClose: descriptors that hold files replaced (see
// ReplacingFile::TakeReplaced()). Closing one frees its file, which costs,
// so a thread with nothing else to do closes them. At most kMost wait, in
// room made beforehand, so that keeping one allocates nothing; beyond that
// the caller closes its own. Its owner guards it; the rest are closed when
// it goes.
#ifndef IIWGSTRIP_IO_DESCRIPTORS_TO_CLOSE_H_
#define IIWGSTRIP_IO_DESCRIPTORS_TO_CLOSE_H_

#include <cstddef>
#include <vector>

class DescriptorsToClose {
 public:
  static constexpr std::size_t kMost = 64;

  DescriptorsToClose() { fds_.reserve(kMost); }
  ~DescriptorsToClose();
  DescriptorsToClose(const DescriptorsToClose&) = delete;
  DescriptorsToClose& operator=(const DescriptorsToClose&) = delete;

  // Keeps `fd` to be closed later; false when kMost wait already.
  bool Keep(int fd);
  // How many more may be kept.
  std::size_t Room() const { return kMost - fds_.size(); }
  bool Empty() const { return fds_.empty(); }
  std::size_t Waiting() const { return fds_.size(); }
  // One to close now, or -1.
  int Take();

 private:
  std::vector<int> fds_;
};

#endif  // IIWGSTRIP_IO_DESCRIPTORS_TO_CLOSE_H_
