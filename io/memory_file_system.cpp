// SPDX-License-Identifier: MIT
#include "io/memory_file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Keeps a tree of files and directories in memory and answers file system calls on it. A Node is a
// file or a directory; it lives as long as an entry of its parent, a descriptor or current_ holds
// it. A call takes mutex_, finds its node by name with Find() or by number with DescriptorOf(),
// makes its checks, and only then changes the tree and stamps the times with Touch(). The bytes of
// a file are in its Contents, whose chunks come from SpareChunks and go back there.
constexpr mode_t kUmask = 022;
// The same for the whole tree, so the inode alone tells its nodes apart.
constexpr dev_t kDevice = 0x6d656d;
// Linux hands out at most 2^20 unless its fs.nr_open is raised.
constexpr int kFirstDescriptor = 1 << 30;

constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

}  // namespace

// The chunks of files gone, kept for files to come: the allocator would
// hand out fresh memory instead, and the pages it faults in cost more than
// a split of the bytes they hold. Safe on several threads.
class MemoryFileSystem::SpareChunks {
 public:
  using Chunk = std::unique_ptr<char[]>;

  // The chunk is not zeroed, whether spare or new: Contents::Write() clears the bytes a reader
  // could reach.
  Chunk Take() {
    MutexLock lock(&mutex_);
    if (spare_.empty()) return Chunk(new char[kChunkBytes]);
    Chunk chunk = std::move(spare_.back());
    spare_.pop_back();
    return chunk;
  }

  // Leaves `chunks` empty in any case. Holes are null and are skipped; what exceeds kMostSpare is
  // freed by clear(). With 510 spare, three chunks given leave 512 spare and free one.
  void Give(std::vector<Chunk>& chunks) {
    MutexLock lock(&mutex_);
    for (Chunk& chunk : chunks) {
      if (chunk != nullptr && spare_.size() < kMostSpare) spare_.push_back(std::move(chunk));
    }
    chunks.clear();
  }

 private:
  static constexpr std::size_t kMostSpare = 512;  // 32 MiB
  Mutex mutex_;
  std::vector<Chunk> spare_ GUARDED_BY(mutex_);
};

namespace {

// A file's bytes, in chunks made as they are written: a hole is no chunk,
// and reads as zeros, and growing a file moves none of its bytes.
class Contents {
 public:
  // The destructor still uses this reference, so the SpareChunks must outlive the Contents made on
  // it.
  explicit Contents(MemoryFileSystem::SpareChunks& spare) : spare_(spare) {}
  ~Contents() { spare_.Give(chunks_); }
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;

  std::size_t Size() const { return size_; }

  // At most `size` bytes from `start`: how many there were.
  std::size_t Read(std::size_t start, char* data, std::size_t size) const {
    // At or past the end there is nothing to read, which is no error. Returning here also keeps
    // the unsigned size_ - start below from wrapping.
    if (start >= size_) return 0;
    std::size_t got = std::min(size, size_ - start);
    for (std::size_t done = 0; done < got;) {
      std::size_t at = (start + done) % kChunkBytes;
      std::size_t n = std::min(got - done, kChunkBytes - at);
      // Byte 70000 is byte 4464 of chunk 1. The index is in range because Write() makes chunks_
      // cover everything below size_.
      const std::unique_ptr<char[]>& chunk = chunks_[(start + done) / kChunkBytes];
      if (chunk != nullptr) {
        std::memcpy(data + done, chunk.get() + at, n);
      } else {
        std::memset(data + done, 0, n);
      }
      done += n;
    }
    return got;
  }

  void Write(std::size_t start, const char* data, std::size_t size) {
    if (size == 0) return;
    std::size_t end = start + size;
    // Rounded up: an end of 65536 needs one chunk, 65537 needs two. The entries added are null, so
    // chunks the write skips stay holes.
    if (chunks_.size() < (end + kChunkBytes - 1) / kChunkBytes) {
      chunks_.resize((end + kChunkBytes - 1) / kChunkBytes);
    }
    // The bytes past the end in the last chunk are garbage: written past
    // them, the file holds zeros there.
    if (start > size_ && size_ % kChunkBytes != 0) {
      // With size 10, a write at 100 clears bytes 10 to 99; one at 70000 clears 10 to 65535, and
      // the loop clears the start of chunk 1. The chunk is not null, since size_ is where an
      // earlier write ended.
      std::size_t chunkEnd = size_ - size_ % kChunkBytes + kChunkBytes;
      std::memset(chunks_[size_ / kChunkBytes].get() + size_ % kChunkBytes, 0,
                  std::min(start, chunkEnd) - size_);
    }
    for (std::size_t done = 0; done < size;) {
      std::size_t at = (start + done) % kChunkBytes;
      std::size_t n = std::min(size - done, kChunkBytes - at);
      std::unique_ptr<char[]>& chunk = chunks_[(start + done) / kChunkBytes];
      if (chunk == nullptr) {
        // A hole until now: zeros around the write, as far as the end.
        std::size_t chunkStart = start + done - at;
        // size_ is still the old size. Ten bytes written at 65636 into a hole of a 200000-byte
        // file give 65536, so the chunk is cleared to its end. In an empty file they give 110,
        // just past the write, and the garbage after it lies beyond the end of the file.
        std::size_t hole =
            std::clamp(size_, chunkStart + at + n, chunkStart + kChunkBytes) - chunkStart;
        chunk = spare_.Take();
        std::memset(chunk.get(), 0, at);
        std::memset(chunk.get() + at + n, 0, hole - (at + n));
      }
      std::memcpy(chunk.get() + at, data + done, n);
      done += n;
    }
    // Last, as the steps above need the old end. A write inside the file leaves the size alone.
    size_ = std::max(size_, end);
  }

  void Clear() {
    spare_.Give(chunks_);
    size_ = 0;
  }

 private:
  MemoryFileSystem::SpareChunks& spare_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace

struct MemoryFileSystem::Node {
  explicit Node(SpareChunks& spare) : data(spare) {}

  bool directory = false;
  mode_t mode = 0;  // the permission bits
  uid_t owner = 0;
  gid_t group = 0;
  ino_t inode = 0;
  // For a file, the number of its names. At 0 the node lives on while a descriptor holds it, as an
  // unlinked file does.
  nlink_t links = 0;
  bool unnamed = false;  // made without a name and never named: LinkUnnamed may name it
  timespec modified = {};
  timespec changed = {};
  Contents data;                                                      // a file's
  // std::less<> lets Find() look up a string_view without making a string.
  std::map<std::string, std::shared_ptr<Node>, std::less<>> entries;  // a directory's
  // Weak, because the parent's entries own the child: a shared pointer back would make a cycle
  // that is never freed.
  std::weak_ptr<Node> parent;                                         // a directory's
};

MemoryFileSystem::MemoryFileSystem(Unnamed unnamed)
    : unnamed_(unnamed), spare_(std::make_unique<SpareChunks>()) {
  MutexLock lock(&mutex_);
  nextFd_ = kFirstDescriptor;
  root_ = NewNode(true, 0755);
  root_->links = 2;
  // Its own parent, so that "/.." is "/".
  root_->parent = root_;
  current_ = root_;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Walks `name` part by part; the caller holds mutex_. A missing last part is no error: the result
// is 0, with place.node null and place.parent the directory the name would go in, which the calls
// that create need. place.parent stays null for a name of slashes only or one ending in "." or
// "..", and Rename(), UnlinkAt() and LinkUnnamed() refuse those by it.
int MemoryFileSystem::Find(int directory, const char* name, Place& place) const {
  place = Place{};
  std::string_view rest(name);
  if (rest.empty()) return ENOENT;
  // PATH_MAX counts the null at the end, so the longest name taken is one byte shorter.
  if (rest.size() >= PATH_MAX) return ENAMETOOLONG;
  std::shared_ptr<Node> at = current_;
  // An absolute name does not look at `directory`, which may then be any number.
  if (rest.front() == '/') {
    at = root_;
  } else if (directory != AT_FDCWD) {
    auto found = descriptors_.find(directory);
    if (found == descriptors_.end()) return EBADF;
    at = found->second.node;
  }
  place.directoryOnly = rest.back() == '/';
  place.node = at;  // a name of slashes only
  while (true) {
    std::size_t start = rest.find_first_not_of('/');
    if (start == std::string_view::npos) return 0;
    rest.remove_prefix(start);
    std::string_view part = rest.substr(0, rest.find('/'));
    rest.remove_prefix(part.size());
    if (part.size() > NAME_MAX) return ENAMETOOLONG;
    // Before "." and ".." are looked at, so that "file/." fails as "file/x" does.
    if (!at->directory) return ENOTDIR;
    // Slashes at the end do not count: in "a/b/" the last part is "b", and directoryOnly remembers
    // the slash.
    bool last = rest.find_first_not_of('/') == std::string_view::npos;
    std::shared_ptr<Node> next;
    if (part == ".") {
      next = at;
    } else if (part == "..") {
      next = at->parent.lock();
    } else if (auto found = at->entries.find(part); found != at->entries.end()) {
      next = found->second;
    }
    if (last) {
      if (part != "." && part != "..") place.parent = at;
      place.last = part;
      place.node = next;
      // A slash after an existing file fails here. After a missing name it is left to the caller:
      // MakeDirectory() accepts it, while OpenAt() will not create a file so named.
      return place.directoryOnly && next != nullptr && !next->directory ? ENOTDIR : 0;
    }
    if (next == nullptr) return ENOENT;
    at = std::move(next);
  }
}

// The pointer is into descriptors_, so it is good only under the lock, until the descriptor is
// closed.
MemoryFileSystem::Descriptor* MemoryFileSystem::DescriptorOf(int fd) {
  auto found = descriptors_.find(fd);
  return found != descriptors_.end() ? &found->second : nullptr;
}

int MemoryFileSystem::NewDescriptor(Descriptor descriptor) {
  int fd = 0;
  do {
    fd = nextFd_;
    // Turns back before the addition could overflow. The loop then steps over numbers still open.
    nextFd_ = nextFd_ == INT_MAX ? kFirstDescriptor : nextFd_ + 1;
  } while (descriptors_.count(fd) != 0);
  descriptors_.emplace(fd, std::move(descriptor));
  return fd;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::NewNode(bool directory, mode_t mode) {
  auto node = std::make_shared<Node>(*spare_);
  node->directory = directory;
  // A mode of 0666 becomes 0644, as under a process umask of 022.
  node->mode = mode & 07777 & ~kUmask;
  static const uid_t owner = geteuid();
  static const gid_t group = getegid();
  node->owner = owner;
  node->group = group;
  node->inode = nextInode_++;
  Touch(*node, true);
  return node;
}

// clock_ counts nanoseconds and moves by one at each call, not with real time: two changes,
// however close, get different times. At 1500000001 the time is 1 s and 500000001 ns. Without
// `modified` only the status time moves, as for a change of name or mode.
void MemoryFileSystem::Touch(Node& node, bool modified) {
  ++clock_;
  node.changed = timespec{static_cast<time_t>(clock_ / 1000000000), clock_ % 1000000000};
  if (modified) node.modified = node.changed;
}

void MemoryFileSystem::Fill(const Node& node, struct stat& info) const {
  info = {};
  info.st_dev = kDevice;
  info.st_ino = node.inode;
  info.st_mode = (node.directory ? S_IFDIR : S_IFREG) | node.mode;
  info.st_nlink = node.links;
  info.st_uid = node.owner;
  info.st_gid = node.group;
  info.st_size = node.directory ? 4096 : static_cast<off_t>(node.data.Size());
  info.st_blksize = 4096;
  // In units of 512 bytes, rounded up: 513 bytes take 2. Holes are counted as if they were
  // written.
  info.st_blocks = (info.st_size + 511) / 512;
  // Reading stamps nothing, so the modification time stands in for the access time.
  info.st_atim = node.modified;
  info.st_mtim = node.modified;
  info.st_ctim = node.changed;
}

IoError MemoryFileSystem::ChangeDirectory(const char* name) {
  MutexLock lock(&mutex_);
  // FindDirectory() assigns its result only on success, so a failure leaves the current directory
  // as it was.
  int error = FindDirectory(name, current_);
  return error != 0 ? IoError{IoCall::kOpen, error} : IoError{};
}

// Sorted, as the map keeps them. A name that is not a directory gives an empty list, the same as
// an empty directory.
std::vector<std::string> MemoryFileSystem::Names(const char* name) const {
  MutexLock lock(&mutex_);
  std::vector<std::string> names;
  std::shared_ptr<Node> directory;
  if (FindDirectory(name, directory) == 0) {
    for (const auto& entry : directory->entries)
      names.push_back(entry.first);
  }
  return names;
}

// Takes no lock itself, as OpenAt() does.
IoError MemoryFileSystem::Open(const char* name, int flags, mode_t mode, int& fd) {
  return OpenAt(AT_FDCWD, name, flags, mode, fd);
}

IoError MemoryFileSystem::OpenAt(int directory, const char* name, int flags, mode_t mode, int& fd) {
  MutexLock lock(&mutex_);
  fd = -1;
  Place place;
  if (int error = Find(directory, name, place)) return IoError{IoCall::kOpen, error};
  int access = flags & O_ACCMODE;
  bool writes = access != O_RDONLY;
  std::shared_ptr<Node> node = place.node;
  if (node == nullptr) {
    if ((flags & O_CREAT) == 0) return IoError{IoCall::kOpen, ENOENT};
    if (place.directoryOnly) return IoError{IoCall::kOpen, EISDIR};
    node = NewNode(false, mode);
    node->links = 1;
    place.parent->entries.emplace(place.last, node);
    Touch(*place.parent, true);
  } else {
    // Ahead of the directory check: creating exclusively over a directory is EEXIST, not EISDIR.
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return IoError{IoCall::kOpen, EEXIST};
    if (node->directory && (writes || (flags & O_CREAT) != 0)) {
      return IoError{IoCall::kOpen, EISDIR};
    }
    if ((flags & O_DIRECTORY) != 0 && !node->directory) return IoError{IoCall::kOpen, ENOTDIR};
    // Truncating needs write access; with O_RDONLY the flag is ignored and the bytes stay.
    if ((flags & O_TRUNC) != 0 && writes) {
      node->data.Clear();
      Touch(*node, true);
    }
  }
  // The rights come from the flags alone. The node's mode is not consulted, so even a file of mode
  // 0400 opens for writing.
  fd = NewDescriptor(
      Descriptor{node, 0, access != O_WRONLY, writes, (flags & O_APPEND) != 0, false});
  return IoError{};
}

int MemoryFileSystem::FindDirectory(const char* name, std::shared_ptr<Node>& directory) const {
  Place place;
  if (int error = Find(AT_FDCWD, name, place)) return error;
  if (place.node == nullptr) return ENOENT;
  if (!place.node->directory) return ENOTDIR;
  // Moved out only here, after the last check: callers may pass a pointer they want kept on
  // failure.
  directory = std::move(place.node);
  return 0;
}

IoError MemoryFileSystem::OpenDirectory(const char* name, int& fd) {
  MutexLock lock(&mutex_);
  fd = -1;
  std::shared_ptr<Node> directory;
  if (int error = FindDirectory(name, directory)) return IoError{IoCall::kOpen, error};
  // The last member, `held`, marks a descriptor that only keeps its node, like one of O_PATH:
  // reading, writing, seeking and syncing give EBADF, but Stat() and names relative to it work.
  fd = NewDescriptor(Descriptor{std::move(directory), 0, false, false, false, true});
  return IoError{};
}

IoError MemoryFileSystem::OpenUnnamed(const char* directory, int flags, mode_t mode, int& fd) {
  fd = -1;
  if (unnamed_ == Unnamed::kRefused) return IoError{IoCall::kOpen, EOPNOTSUPP};
  MutexLock lock(&mutex_);
  std::shared_ptr<Node> in;
  // An empty string means the current directory here, where Find() alone would give ENOENT.
  if (int error = FindDirectory(*directory != '\0' ? directory : ".", in)) {
    return IoError{IoCall::kOpen, error};
  }
  int access = flags & O_ACCMODE;
  if (access == O_RDONLY) return IoError{IoCall::kOpen, EINVAL};
  std::shared_ptr<Node> node = NewNode(false, mode);
  // No entry is made and links stays 0: the descriptor is the node's only owner, so closing it
  // before LinkUnnamed() drops the file.
  node->unnamed = true;
  fd = NewDescriptor(Descriptor{std::move(node), 0, access == O_RDWR, true, false, false});
  return IoError{};
}

IoError MemoryFileSystem::LinkUnnamed(int fd, int directory, const char* name) {
  MutexLock lock(&mutex_);
  Descriptor* descriptor = DescriptorOf(fd);
  if (descriptor == nullptr) return IoError{IoCall::kLink, EBADF};
  std::shared_ptr<Node> node = descriptor->node;
  if (node->directory) return IoError{IoCall::kLink, EPERM};
  // As link(2): a file whose last name went is gone for good.
  if (node->links == 0 && !node->unnamed) return IoError{IoCall::kLink, ENOENT};
  Place place;
  if (int error = Find(directory, name, place)) return IoError{IoCall::kLink, error};
  // A null parent means a name such as "." or "/", which exists already.
  if (place.node != nullptr || place.parent == nullptr) return IoError{IoCall::kLink, EEXIST};
  if (place.directoryOnly) return IoError{IoCall::kLink, ENOENT};
  place.parent->entries.emplace(place.last, node);
  ++node->links;
  // From now on a link count of 0 means that the last name was removed, and the check above
  // refuses to bring the file back.
  node->unnamed = false;
  Touch(*node, false);
  Touch(*place.parent, true);
  return IoError{};
}

// Serves Read() and ReadAt(). With `advance` the offset passed in is ignored for the descriptor's
// own, which then moves by what was read; without it the descriptor's position is untouched. The
// end of the file is `got` 0 with no error.
IoError MemoryFileSystem::ReadFrom(int fd, off_t offset, bool advance, char* data, std::size_t size,
                                   std::size_t& got) {
  got = 0;
  const IoCall call = advance ? IoCall::kRead : IoCall::kReadAt;
  if (offset < 0) return IoError{call, EINVAL};
  MutexLock lock(&mutex_);
  Descriptor* descriptor = DescriptorOf(fd);
  if (descriptor == nullptr || descriptor->held || !descriptor->readable) {
    return IoError{call, EBADF};
  }
  if (advance) offset = descriptor->offset;
  const Node& node = *descriptor->node;
  if (node.directory) return IoError{call, EISDIR};
  got = node.data.Read(static_cast<std::size_t>(offset), data, size);
  if (advance) descriptor->offset += static_cast<off_t>(got);
  return IoError{};
}

IoError MemoryFileSystem::Read(int fd, char* data, std::size_t size, std::size_t& got) {
  return ReadFrom(fd, 0, true, data, size, got);
}

IoError MemoryFileSystem::ReadAt(int fd, off_t offset, char* data, std::size_t size,
                                 std::size_t& got) {
  return ReadFrom(fd, offset, false, data, size, got);
}

IoError MemoryFileSystem::Write(int fd, const char* data, std::size_t size) {
  MutexLock lock(&mutex_);
  Descriptor* descriptor = DescriptorOf(fd);
  if (descriptor == nullptr || descriptor->held || !descriptor->writable) {
    return IoError{IoCall::kWrite, EBADF};
  }
  Node& node = *descriptor->node;
  // Set at each write, not at the open, so that bytes added through another descriptor are not
  // overwritten.
  if (descriptor->append) descriptor->offset = static_cast<off_t>(node.data.Size());
  // Written past the end, the file has a hole of zeros.
  node.data.Write(static_cast<std::size_t>(descriptor->offset), data, size);
  descriptor->offset += static_cast<off_t>(size);
  Touch(node, true);
  return IoError{};
}

IoError MemoryFileSystem::Seek(int fd, off_t offset) {
  MutexLock lock(&mutex_);
  Descriptor* descriptor = DescriptorOf(fd);
  if (descriptor == nullptr || descriptor->held) return IoError{IoCall::kSeek, EBADF};
  if (offset < 0) return IoError{IoCall::kSeek, EINVAL};
  // May lie past the end: the file grows only when something is written there.
  descriptor->offset = offset;
  return IoError{};
}

IoError MemoryFileSystem::Stat(int fd, struct stat& info) {
  MutexLock lock(&mutex_);
  Descriptor* descriptor = DescriptorOf(fd);
  // A held descriptor is accepted, unlike in Read() or Write().
  if (descriptor == nullptr) return IoError{IoCall::kStat, EBADF};
  Fill(*descriptor->node, info);
  return IoError{};
}

IoError MemoryFileSystem::StatName(const char* name, struct stat& info) {
  MutexLock lock(&mutex_);
  Place place;
  if (int error = Find(AT_FDCWD, name, place)) return IoError{IoCall::kStat, error};
  if (place.node == nullptr) return IoError{IoCall::kStat, ENOENT};
  Fill(*place.node, info);
  return IoError{};
}

IoError MemoryFileSystem::StatFollowing(const char* name, struct stat& info) {
  return StatName(name, info);  // there are no links to follow
}

IoError MemoryFileSystem::StatAndHold(int directory, const char* name, struct stat& info,
                                      int& held) {
  MutexLock lock(&mutex_);
  held = -1;
  Place place;
  if (int error = Find(directory, name, place)) return IoError{IoCall::kStat, error};
  if (place.node == nullptr) return IoError{IoCall::kStat, ENOENT};
  Fill(*place.node, info);
  // Made under the same lock as the status, so both are of one node. Renaming another file over
  // the name later does not change what the descriptor holds.
  held = NewDescriptor(Descriptor{place.node, 0, false, false, false, true});
  return IoError{};
}

IoError MemoryFileSystem::TakeProtection(int fd, mode_t mode, gid_t group) {
  MutexLock lock(&mutex_);
  Descriptor* descriptor = DescriptorOf(fd);
  if (descriptor == nullptr || descriptor->held) return IoError{IoCall::kChmod, EBADF};
  // The mode is taken as given, without kUmask: 0666 stays 0666, where NewNode() would make it
  // 0644.
  descriptor->node->mode = mode & 07777;
  descriptor->node->group = group;
  Touch(*descriptor->node, false);
  return IoError{};
}

// Both names are taken relative to `directory`. Every check comes before the first change, so a
// failed rename leaves the tree as it was.
IoError MemoryFileSystem::Rename(int directory, const char* from, const char* to) {
  MutexLock lock(&mutex_);
  Place old;
  Place now;
  if (int error = Find(directory, from, old)) return IoError{IoCall::kRename, error};
  if (old.node == nullptr) return IoError{IoCall::kRename, ENOENT};
  if (int error = Find(directory, to, now)) return IoError{IoCall::kRename, error};
  if (old.parent == nullptr || now.parent == nullptr) return IoError{IoCall::kRename, EBUSY};
  if (old.node == now.node) return IoError{};  // two names of one file: nothing is done
  if (old.node->directory) {
    if (now.node != nullptr && !now.node->directory) return IoError{IoCall::kRename, ENOTDIR};
    if (now.node != nullptr && !now.node->entries.empty()) {
      return IoError{IoCall::kRename, ENOTEMPTY};
    }
    // Not into itself.
    for (std::shared_ptr<Node> up = now.parent; up != nullptr && up != root_;
         up = up->parent.lock()) {
      // Moving /a to /a/b/c climbs from b to a and stops here. Without this, the directory would
      // end up inside itself, cut off from the root.
      if (up == old.node) return IoError{IoCall::kRename, EINVAL};
    }
    old.node->parent = now.parent;
  } else {
    if (now.node != nullptr && now.node->directory) return IoError{IoCall::kRename, EISDIR};
    if (old.directoryOnly || now.directoryOnly) return IoError{IoCall::kRename, ENOTDIR};
  }
  if (now.node != nullptr) {
    // The replaced file loses a name but stays readable through its open descriptors. The lower
    // count is what lets InputFile::CheckUnchanged() disregard the new status time.
    --now.node->links;
    Touch(*now.node, false);
  }
  // Puts the node under its new name, over the one replaced if there was one; old.node keeps it
  // alive while the old entry is erased.
  now.parent->entries.insert_or_assign(now.last, old.node);
  old.parent->entries.erase(old.last);
  Touch(*old.node, false);
  Touch(*old.parent, true);
  Touch(*now.parent, true);
  return IoError{};
}

IoError MemoryFileSystem::Unlink(const char* name) {
  return UnlinkAt(AT_FDCWD, name);
}

IoError MemoryFileSystem::UnlinkAt(int directory, const char* name) {
  MutexLock lock(&mutex_);
  Place place;
  if (int error = Find(directory, name, place)) return IoError{IoCall::kUnlink, error};
  if (place.node == nullptr) return IoError{IoCall::kUnlink, ENOENT};
  if (place.node->directory || place.parent == nullptr) return IoError{IoCall::kUnlink, EISDIR};
  place.parent->entries.erase(place.last);
  // `place` still holds the node after its entry is gone, so it can be updated here. Open
  // descriptors go on working.
  --place.node->links;
  Touch(*place.node, false);
  Touch(*place.parent, true);
  return IoError{};
}

IoError MemoryFileSystem::MakeDirectory(const char* name, mode_t mode) {
  MutexLock lock(&mutex_);
  Place place;
  if (int error = Find(AT_FDCWD, name, place)) return IoError{IoCall::kMkdir, error};
  if (place.node != nullptr) return IoError{IoCall::kMkdir, EEXIST};
  std::shared_ptr<Node> node = NewNode(true, mode);
  node->links = 2;
  // Lets Find() resolve ".." from the new directory; Rename() sets it again when the directory
  // moves.
  node->parent = place.parent;
  place.parent->entries.emplace(place.last, std::move(node));
  Touch(*place.parent, true);
  return IoError{};
}

IoError MemoryFileSystem::SyncData(int fd) {
  MutexLock lock(&mutex_);
  Descriptor* descriptor = DescriptorOf(fd);
  // There is no device to write to, so only the descriptor is checked.
  return descriptor == nullptr || descriptor->held ? IoError{IoCall::kSync, EBADF} : IoError{};
}

IoError MemoryFileSystem::SyncDirectory(const char* directory) {
  MutexLock lock(&mutex_);
  // As the system's: the directory is opened to be synced.
  std::shared_ptr<Node> found;
  int error = FindDirectory(*directory != '\0' ? directory : ".", found);
  return error != 0 ? IoError{IoCall::kOpen, error} : IoError{};
}

IoError MemoryFileSystem::Close(int fd) {
  MutexLock lock(&mutex_);
  // If this was the last owner of the node, its chunks go back to SpareChunks. Held descriptors
  // need closing too.
  return descriptors_.erase(fd) != 0 ? IoError{} : IoError{IoCall::kClose, EBADF};
}
