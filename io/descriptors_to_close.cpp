// SPDX-License-Identifier: MIT
#include "io/descriptors_to_close.h"

#include "io/file_system.h"

DescriptorsToClose::~DescriptorsToClose() {
  for (int fd : fds_)
    FileSystemInUse().Close(fd);
}

bool DescriptorsToClose::Keep(int fd) {
  // Staying within the capacity reserved by the constructor keeps push_back from allocating.
  if (fds_.size() == kMost) return false;
  fds_.push_back(fd);
  return true;
}

int DescriptorsToClose::Take() {
  if (fds_.empty()) return -1;
  // The one kept last goes first.
  int fd = fds_.back();
  fds_.pop_back();
  return fd;
}
