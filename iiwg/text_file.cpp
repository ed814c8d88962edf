#include "iiwg/text_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace {

constexpr std::size_t kInputBufferSize = 1 << 16;
// Output files are small and many: a buffer that fits one keeps the cost of
// each file down to its system calls.
constexpr std::size_t kOutputBufferSize = 1 << 14;
constexpr char kCtrlZ = 26;
constexpr std::size_t kNameMax = 255;  // longest name in a directory

// Six characters for a fresh file name; O_EXCL, not the name, makes it safe.
std::string NameSuffix() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Output files are also named on the committer's thread.
  thread_local std::uint64_t state =
      std::random_device{}() ^ (std::uint64_t{static_cast<std::uint32_t>(getpid())} << 32);
  std::string suffix(6, ' ');
  for (char& c : suffix) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    c = kAlphabet[(state >> 33) % (sizeof kAlphabet - 1)];
  }
  return suffix;
}

std::int32_t CountNewlines(const char* data, const char* end) {
  std::int32_t lines = 0;
  while ((data = static_cast<const char*>(std::memchr(data, '\n', end - data))) != nullptr) {
    ++lines;
    ++data;
  }
  return lines;
}

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Drops every '\r' from [data, end) in place, moving the rest towards the
// end, so that a line end stays where it was and what is left before the
// text holds none; returns where the text now starts.
char* TextInputBuf::DropCarriageReturns(char* data, char* end) const {
  char* first = crlf_ ? static_cast<char*>(std::memchr(data, '\r', end - data)) : nullptr;
  if (first == nullptr) return data;
  char* out = end;
  for (char* in = end; in > first;) {
    char c = *--in;
    if (c != '\r') *--out = c;
  }
  std::memmove(out - (first - data), data, static_cast<std::size_t>(first - data));
  return out - (first - data);
}

char TextInputBuf::LastCharacter(const char* data, const char* end, char none) const {
  while (crlf_ && end > data && end[-1] == '\r')
    --end;
  return end > data ? end[-1] : none;
}

bool TextInputBuf::OnlyCarriageReturns(const char* data, const char* end) const {
  return crlf_ ? std::all_of(data, end, [](char c) { return c == '\r'; }) : data == end;
}

TextInputBuf::TextInputBuf(int fd, std::size_t bufferSize, bool crlf)
    : fd_(fd), buffer_(new char[bufferSize]), bufferSize_(bufferSize), crlf_(crlf) {
  Restart();
}

void TextInputBuf::Restart(std::int64_t limit) {
  setg(buffer_.get(), buffer_.get(), buffer_.get());
  end_ = buffer_.get();
  ended_ = false;
  remaining_ = limit;
  error_ = 0;
  newlines_ = 0;
  counted_ = buffer_.get();
  lastBefore_ = '\n';
}

bool TextInputBuf::Refill() {
  if (end_ > eback()) {
    newlines_ += CountNewlines(counted_, end_);
    lastBefore_ = LastCharacter(eback(), end_, lastBefore_);
  }
  char* data = buffer_.get();
  setg(data, data, data);
  end_ = data;
  counted_ = data;
  while (!ended_) {
    std::size_t wanted = bufferSize_;
    if (remaining_ >= 0 && static_cast<std::uint64_t>(remaining_) < wanted) {
      wanted = static_cast<std::size_t>(remaining_);
    }
    ssize_t n = wanted == 0 ? 0 : read(fd_, data, wanted);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      ended_ = true;
      break;
    }
    if (n == 0) {
      ended_ = true;
      break;
    }
    if (remaining_ >= 0) remaining_ -= n;
    end_ = data + n;
    char* ctrlZ = crlf_ ? static_cast<char*>(std::memchr(data, kCtrlZ, end_ - data)) : nullptr;
    if (ctrlZ != nullptr) {
      end_ = ctrlZ;
      ended_ = true;
    }
    if (end_ > data) return true;
  }
  return false;
}

TextInputBuf::int_type TextInputBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // A line at a time: the fast paths may take the rest as it stands.
  while (egptr() < end_ || Refill()) {
    char* start = egptr();
    auto* newline = static_cast<char*>(std::memchr(start, '\n', end_ - start));
    char* stop = newline != nullptr ? newline + 1 : end_;
    char* text = DropCarriageReturns(start, stop);
    setg(eback(), text, stop);
    if (text < stop) return traits_type::to_int_type(*text);
  }
  return traits_type::eof();
}

void TextInputBuf::CountTaken() {
  if (counted_ != gptr()) newlines_ += CountNewlines(counted_, gptr());
  counted_ = gptr();
}

bool TextInputBuf::TakeRawLine(std::string_view* line, bool& atEnd) {
  atEnd = false;
  bool any = false;
  bool spilled = false;
  while (true) {
    if (gptr() == end_ && !Refill()) {
      atEnd = true;
      if (line != nullptr) *line = spilled ? std::string_view(spill_) : std::string_view();
      return any;
    }
    CountTaken();
    char* start = gptr();
    auto* newline = static_cast<char*>(std::memchr(start, '\n', end_ - start));
    char* stop = newline != nullptr ? newline : end_;
    // A piece of carriage returns alone, at the end, is nothing taken yet.
    any = any || newline != nullptr || !OnlyCarriageReturns(start, stop);
    if (line != nullptr) {
      char* text = DropCarriageReturns(start, stop);
      if (spilled || newline == nullptr) {
        if (!spilled) spill_.clear();
        spill_.append(text, stop);
        spilled = true;
      } else {
        *line = std::string_view(text, static_cast<std::size_t>(stop - text));
      }
    }
    if (newline != nullptr) {
      if (spilled) *line = std::string_view(spill_);
      ++newlines_;
      counted_ = newline + 1;
      setg(eback(), counted_, std::max(egptr(), counted_));
      return true;
    }
    setg(eback(), end_, end_);
    counted_ = end_;
  }
}

void TextInputBuf::TakeLineSlowly(std::istream& in, std::string_view* line) {
  if (line != nullptr) *line = std::string_view();
  if (!in.good()) {
    in.setstate(std::ios::failbit);
    return;
  }
  bool atEnd = false;
  bool any = TakeRawLine(line, atEnd);
  if (atEnd) in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
}

void TextInputBuf::SkipLines(std::istream& in, std::int32_t count) {
  while (count > 0 && in.good()) {
    CountTaken();
    // The lines that end in this buffer, without a look inside them.
    char* next = gptr();
    for (; count > 0; --count) {
      auto* newline = static_cast<char*>(std::memchr(next, '\n', end_ - next));
      if (newline == nullptr) break;
      next = newline + 1;
      ++newlines_;
    }
    counted_ = next;
    setg(eback(), next, std::max(egptr(), next));
    if (count > 0) {
      TakeLine(in, nullptr);
      --count;
    }
  }
  if (count > 0) in.setstate(std::ios::failbit);
}

std::int32_t TextInputBuf::LineNumber() const {
  std::int32_t lines = newlines_ + CountNewlines(counted_, gptr());
  // A last line cut off by the end of the data counts once it is read.
  if (ended_ && OnlyCarriageReturns(gptr(), end_) &&
      LastCharacter(eback(), gptr(), lastBefore_) != '\n') {
    ++lines;
  }
  return lines;
}

std::string_view LineReader::Read() {
  std::string_view line;
  if (text_ != nullptr) {
    text_->TakeLine(in_, &line);
  } else {
    storage_.clear();
    if (!in_.good()) {
      in_.setstate(std::ios::failbit);
    } else {
      std::getline(in_, storage_);
    }
    line = storage_;
  }
  return line.substr(0, line.find('\0'));
}

void LineReader::Skip(std::int32_t count) {
  if (text_ != nullptr) {
    text_->SkipLines(in_, count);
    return;
  }
  for (std::int32_t i = 0; i < count && !in_.fail(); ++i) {
    if (!in_.good()) {
      in_.setstate(std::ios::failbit);
    } else {
      in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      if (in_.gcount() == 0) in_.setstate(std::ios::failbit);
    }
  }
}

TextOutputBuf::TextOutputBuf(int fd, std::size_t bufferSize, bool crlf)
    : fd_(fd),
      buffer_(new char[bufferSize]),
      bufferSize_(bufferSize),
      crlf_(crlf),
      // Made with the buffer: an output file is flushed on the output
      // committer's thread, which allocates nothing.
      translated_(crlf ? new char[2 * bufferSize] : nullptr) {
  setp(buffer_.get(), buffer_.get() + bufferSize_);
}

void TextOutputBuf::Restart() {
  setp(buffer_.get(), buffer_.get() + bufferSize_);
  error_ = 0;
  flushed_ = 0;
}

bool TextOutputBuf::Flush() {
  if (error_ != 0) return false;
  const char* data = pbase();
  const char* end = pptr();
  flushed_ += end - data;
  setp(buffer_.get(), buffer_.get() + bufferSize_);
  bool ok = true;
  if (!crlf_) {
    ok = WriteAll(fd_, data, static_cast<std::size_t>(end - data));
  } else {
    // Translated into a second buffer, so that a block costs one write.
    char* out = translated_.get();
    while (data < end) {
      const auto* newline = static_cast<const char*>(std::memchr(data, '\n', end - data));
      const char* stop = newline != nullptr ? newline : end;
      std::memcpy(out, data, static_cast<std::size_t>(stop - data));
      out += stop - data;
      data = stop;
      if (newline != nullptr) {
        *out++ = '\r';
        *out++ = '\n';
        ++data;
      }
    }
    ok = WriteAll(fd_, translated_.get(), static_cast<std::size_t>(out - translated_.get()));
  }
  if (!ok) error_ = errno;
  return ok;
}

TextOutputBuf::int_type TextOutputBuf::overflow(int_type c) {
  if (!Flush()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int TextOutputBuf::sync() {
  return Flush() ? 0 : -1;
}

TextOutputBuf::pos_type TextOutputBuf::seekoff(off_type off, std::ios::seekdir dir,
                                               std::ios::openmode which) {
  if (off != 0 || dir != std::ios::cur || !(which & std::ios::out)) return pos_type(-1);
  return pos_type(flushed_ + (pptr() - pbase()));
}

TextInputFile::TextInputFile(const char* name)
    : std::istream(nullptr),
      fd_(open(name, O_RDONLY | O_CLOEXEC)),
      openError_(fd_ < 0 ? errno : 0),  // before the buffer's allocation can change errno
      buf_(fd_, kInputBufferSize, true) {
  rdbuf(&buf_);
  struct stat info;
  if (openError_ == 0 && fstat(fd_, &info) != 0) {
    openError_ = errno;
  } else if (openError_ == 0 && S_ISDIR(info.st_mode)) {
    openError_ = EISDIR;
  }
  if (openError_ != 0) setstate(std::ios::failbit);
}

TextInputFile::~TextInputFile() {
  if (fd_ >= 0) close(fd_);
}

TextOutputFile::TextOutputFile(const std::string& name) : TextOutputFile(name, -1, nullptr) {}

TextOutputFile::TextOutputFile(const std::string& name, int unnamedFd,
                               std::unique_ptr<TextOutputBuf> buffer)
    : std::ostream(nullptr), name_(name), directory_(DirectoryOf(name)) {
  base_ = name.substr(directory_.size());
  temporaryName_.reserve(name.size() + 8);
  fd_ = unnamedFd >= 0 ? unnamedFd : OpenUnnamed(directory_);
  // Where the system cannot make a file without a name, a hidden name it is.
  if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR) openError_ = errno;
  if (fd_ < 0 && openError_ == 0) fd_ = CreateHidden();
  if (fd_ < 0) {
    if (openError_ == 0) openError_ = errno;
    setstate(std::ios::badbit);
    return;
  }
  if (buffer != nullptr) {
    buf_ = std::move(buffer);
    buf_->Restart(fd_);
  } else {
    buf_ = std::make_unique<TextOutputBuf>(fd_, kOutputBufferSize, true);
  }
  rdbuf(buf_.get());
}

std::unique_ptr<TextOutputBuf> TextOutputFile::TakeBuffer() {
  rdbuf(nullptr);
  return std::move(buf_);
}

std::string_view TextOutputFile::DirectoryOf(std::string_view name) {
  std::string_view::size_type slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

int TextOutputFile::OpenUnnamed(const std::string& directory) {
#ifdef O_TMPFILE
  // A file without a name until it is complete: a run killed while writing
  // it leaves nothing behind. Created with the permissions an output file
  // has (0666 less the umask).
  static const bool canLink = access("/proc/self/fd", X_OK) == 0;
  if (canLink) {
    return open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                0666);
  }
#endif
  errno = EOPNOTSUPP;
  return -1;
}

TextOutputFile::~TextOutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporaryName_.empty()) unlink(temporaryName_.c_str());
}

bool TextOutputFile::WithHiddenName(const std::function<bool(const char*)>& make) {
  // The hidden name is 8 longer than NAME: shortened, it fits wherever NAME does.
  std::string_view base = std::string_view(base_).substr(0, kNameMax - 8);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Made in the room reserved for it: this may run on the output
    // committer's thread, which allocates nothing.
    temporaryName_.assign(directory_).append(1, '.').append(base).append(1, '.');
    temporaryName_.append(NameSuffix());
    if (make(temporaryName_.c_str())) return true;
    if (errno != EEXIST) break;
  }
  temporaryName_.clear();
  return false;
}

int TextOutputFile::CreateHidden() {
  int fd = -1;
  WithHiddenName([&fd](const char* name) {
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  return fd;
}

int TextOutputFile::Commit() {
  if (openError_ != 0) return openError_;
  flush();
  int error = buf_->Error();
  if (error == 0 && temporaryName_.empty()) error = LinkUnnamed();
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && !temporaryName_.empty() &&
      std::rename(temporaryName_.c_str(), name_.c_str()) != 0) {
    error = errno;
  }
  if (error == 0) temporaryName_.clear();
  return error;
}

int TextOutputFile::LinkUnnamed() {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
  if (linkat(AT_FDCWD, path, AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != EEXIST) return errno;
  // A link cannot replace a file: link under a hidden name, then rename.
  bool linked = WithHiddenName([&path](const char* name) {
    return linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
  });
  return linked ? 0 : errno;
}
