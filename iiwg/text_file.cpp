#include "iiwg/text_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "io/file_system.h"

namespace {

constexpr std::size_t kInputBufferSize = 1 << 16;
// Output files are small and many: a buffer that fits one keeps the cost of
// each file down to its system calls.
constexpr std::size_t kOutputBufferSize = 1 << 14;
constexpr char kCtrlZ = 26;

std::int32_t CountNewlines(const char* data, const char* end) {
  std::int32_t lines = 0;
  while ((data = static_cast<const char*>(std::memchr(data, '\n', end - data))) != nullptr) {
    ++lines;
    ++data;
  }
  return lines;
}

}  // namespace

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
  error_ = IoError{};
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
    std::size_t n = 0;
    if (wanted != 0) error_ = FileSystemInUse().Read(fd_, data, wanted, n);
    if (error_) {
      ended_ = true;
      break;
    }
    if (n == 0) {
      ended_ = true;
      break;
    }
    if (remaining_ >= 0) remaining_ -= static_cast<std::int64_t>(n);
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
  error_ = IoError{};
  flushed_ = 0;
}

bool TextOutputBuf::Flush() {
  if (error_) return false;
  const char* data = pbase();
  const char* end = pptr();
  flushed_ += end - data;
  setp(buffer_.get(), buffer_.get() + bufferSize_);
  FileSystem& files = FileSystemInUse();
  if (!crlf_) {
    error_ = files.Write(fd_, data, static_cast<std::size_t>(end - data));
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
    error_ = files.Write(fd_, translated_.get(), static_cast<std::size_t>(out - translated_.get()));
  }
  return !error_;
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
    : std::istream(nullptr), file_(name), buf_(file_.Fd(), kInputBufferSize, true) {
  rdbuf(&buf_);
  if (file_.OpenError()) setstate(std::ios::failbit);
}

TextOutputFile::TextOutputFile(const std::string& name) : TextOutputFile(name, -1, nullptr) {}

TextOutputFile::TextOutputFile(const std::string& name, int unnamedFd,
                               std::unique_ptr<TextOutputBuf> buffer)
    : std::ostream(nullptr), file_(name, unnamedFd) {
  if (file_.OpenError()) {
    setstate(std::ios::badbit);
    return;
  }
  if (buffer != nullptr) {
    buf_ = std::move(buffer);
    buf_->Restart(file_.Fd());
  } else {
    buf_ = std::make_unique<TextOutputBuf>(file_.Fd(), kOutputBufferSize, true);
  }
  rdbuf(buf_.get());
}

std::unique_ptr<TextOutputBuf> TextOutputFile::TakeBuffer() {
  rdbuf(nullptr);
  return std::move(buf_);
}

IoError TextOutputFile::Commit(bool sync) {
  if (file_.OpenError()) return file_.OpenError();
  flush();
  if (buf_->Error()) return buf_->Error();
  return file_.Commit(sync);
}
