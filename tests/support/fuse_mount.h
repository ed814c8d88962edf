// SPDX-License-Identifier: MIT
// A FUSE mount for the end-to-end tests of a file system without unnamed
// files, as network file systems are.
#ifndef IIWGSTRIP_TESTS_SUPPORT_FUSE_MOUNT_H_
#define IIWGSTRIP_TESTS_SUPPORT_FUSE_MOUNT_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// A FUSE mount of a directory, made by bindfs: a file system without files
// that have no name, as network file systems are. None where it cannot be
// made (bindfs or /dev/fuse missing, or not root): Reason() says why.
class FuseMount {
 public:
  FuseMount(const std::string& source, const std::string& target) : target_(target) {
    // NOLINTBEGIN(concurrency-mt-unsafe): the test starts no thread
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
      reason_ = "bindfs is not installed";
    } else if (access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "no /dev/fuse to use";
    } else if (std::system(("bindfs '" + source + "' '" + target + "' 2>/dev/null").c_str()) != 0) {
      reason_ = "bindfs could not mount (root may)";
    }
    // NOLINTEND(concurrency-mt-unsafe)
  }
  ~FuseMount() {
    if (reason_.empty()) {
      // NOLINTNEXTLINE(concurrency-mt-unsafe): the test starts no thread
      EXPECT_EQ(std::system(("umount '" + target_ + "'").c_str()), 0);
    }
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  const std::string& Reason() const { return reason_; }

 private:
  std::string target_;
  std::string reason_;  // empty once mounted
};

#endif  // IIWGSTRIP_TESTS_SUPPORT_FUSE_MOUNT_H_
