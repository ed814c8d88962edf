// SPDX-License-Identifier: MIT
#include "command/written_names.h"

#include <sys/stat.h>

#include "io/file_system.h"

namespace {

// The offset basis and prime of the 64-bit FNV-1a hash.
constexpr std::uint64_t kOffset = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

// Continues from `hash`, so a name can be hashed on top of its directory's identity, and a path in
// pieces gives the same result as in one.
std::uint64_t Hash(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes)
    hash = (hash ^ c) * kPrime;
  return hash;
}

// Feeds in all eight bytes of `value`, lowest first.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  for (int i = 0; i < 8; ++i, value >>= 8)
    hash = (hash ^ (value & 0xff)) * kPrime;
  return hash;
}

}  // namespace

std::uint64_t WrittenNames::DirectoryIdentity(std::string_view directory) {
  auto found = directories_.find(directory);
  if (found != directories_.end()) return found->second;
  // `directory` ends in '/' unless it is empty; so does each part of it
  // looked at.
  for (std::size_t length = directory.size();;) {
    // For "out/a/" where only "out/" exists, this tries "out/a/", then "out/", and returns the
    // identity of "out/" hashed on with "a/". A relative path with no existing part ends at ".".
    std::string name(length == 0 ? std::string_view(".") : directory.substr(0, length));
    struct stat info;
    if (!FileSystemInUse().StatFollowing(name.c_str(), info)) {
      std::uint64_t identity = Mix(Mix(kOffset, info.st_dev), info.st_ino);
      if (length == directory.size()) {
        // Only a directory found under its full name is cached.
        directories_.emplace(std::string(directory), identity);
        return identity;
      }
      return Hash(identity, directory.substr(length));
    }
    if (length == 0) return Hash(kOffset, directory);
    // Leaves out the trailing slash, so that the search finds the one before it.
    std::size_t slash = directory.substr(0, length - 1).rfind('/');
    length = slash == std::string_view::npos ? 0 : slash + 1;
  }
}

std::uint64_t WrittenNames::HashOf(const std::string& fileName) {
  std::string::size_type slash = fileName.rfind('/');
  std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  std::string_view name(fileName);
  std::uint64_t hash = Hash(DirectoryIdentity(name.substr(0, baseStart)), name.substr(baseStart));
  // 0 marks an empty slot, so a hash of 0 is stored as 1.
  return hash == 0 ? 1 : hash;
}

bool WrittenNames::Contains(const std::string& fileName) {
  if (slots_.empty()) return false;
  std::uint64_t hash = HashOf(fileName);
  std::size_t mask = slots_.size() - 1;
  // Ends because Insert always leaves empty slots. Only hashes are compared, so a recorded name is
  // always found.
  for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
    if (slots_[i] == hash) return true;
  }
  return false;
}

bool WrittenNames::Insert(const std::string& fileName) {
  std::uint64_t hash = HashOf(fileName);
  // Keeps the table at most three quarters full: 64 slots hold 48 names, and the 49th doubles
  // them. An empty table grows here too, before the mask is taken.
  if (4 * (count_ + 1) > 3 * slots_.size()) Grow();
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i] == hash) return true;
    if (slots_[i] == 0) {
      slots_[i] = hash;
      ++count_;
      return false;
    }
  }
}

void WrittenNames::Erase(const std::string& fileName) {
  if (slots_.empty()) return;
  std::uint64_t hash = HashOf(fileName);
  std::size_t mask = slots_.size() - 1;
  std::size_t hole = hash & mask;
  while (slots_[hole] != hash) {
    if (slots_[hole] == 0) return;
    hole = (hole + 1) & mask;
  }
  // Each hash after the hole, up to an empty slot, moves into it unless its
  // own slot lies between the two: a search must still find it.
  for (std::size_t i = (hole + 1) & mask; slots_[i] != 0; i = (i + 1) & mask) {
    std::size_t home = slots_[i] & mask;
    // Compares distances around the ring. With the hole at 2 and a hash at 4, a home of 1 gives 3
    // >= 2 and it moves; a home of 3 gives 1 and it stays.
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = 0;
  --count_;
}

// Sizes start at 64 and double, staying powers of two as the masks need. Each hash is placed anew,
// since its home depends on the mask; no two are equal, so no check is made.
void WrittenNames::Grow() {
  std::vector<std::uint64_t> old(slots_.empty() ? 64 : 2 * slots_.size(), 0);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (std::uint64_t hash : old) {
    if (hash == 0) continue;
    std::size_t i = hash & mask;
    while (slots_[i] != 0)
      i = (i + 1) & mask;
    slots_[i] = hash;
  }
}
