// SPDX-License-Identifier: MIT
// LineReader: the one way the program reads a line, whatever the stream.
// A line ends at a '\n', which is taken and not kept; a last line cut off
// by the end of the stream is kept and leaves the stream at end of file but
// not failed, so its data is not lost; a read that finds nothing at all, or
// starts on a stream that is not good, leaves the stream failed. Its text
// ends at its first NUL. From a LineBuf, carriage returns are dropped
// wherever they stand, or else the text is taken as it stands (see there).
// A line holds at most kMaxLineLength characters (every byte before the
// '\n' counts, NULs too, dropped carriage returns not): at the next one the
// read ends the run, so memory stays flat whatever the input.
#ifndef IIWGSTRIP_FOUNDATION_LINE_READER_H_
#define IIWGSTRIP_FOUNDATION_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>
#include <string_view>

inline constexpr std::size_t kMaxLineLength = 65535;

// A stream buffer made for LineReader, which keeps in it the count of line
// ends taken, so that a file's line number costs nothing. With crlf its text
// comes from outside: carriage returns are dropped, and a NUL ends a line's
// text. Without, the text is the program's own and is taken as it stands.
class LineBuf : public std::streambuf {
 public:
  explicit LineBuf(bool crlf) : crlf_(crlf) {}
  bool CrLf() const { return crlf_; }
  std::int32_t LineEnds() const { return lineEnds_; }

 protected:
  // Counts on from `lineEnds`, the lines that end before the data.
  void StartLineEndsAt(std::int32_t lineEnds) { lineEnds_ = lineEnds; }

 private:
  friend class LineReader;

  bool crlf_;
  std::int32_t lineEnds_ = 0;
};

class LineReader {
 public:
  explicit LineReader(std::istream& in);

  // The next line; it stays valid until the stream is read again.
  std::string_view Read() {
    // Inline, the usual case: the whole line is in the stream's buffer, with
    // no carriage return to drop but one before its '\n'.
    if (in_.rdstate() == std::ios::goodbit) {
      std::streambuf& buf = *in_.rdbuf();  // a good stream has one
      char* next = Area::Next(buf);
      if (char* newline = FindNewline(next, Area::End(buf))) {
        char* stop = dropCr_ && newline > next && newline[-1] == '\r' ? newline - 1 : newline;
        auto size = static_cast<std::size_t>(stop - next);
        if (size <= kMaxLineLength && !(dropCr_ && std::memchr(next, '\r', size) != nullptr)) {
          Area::Take(buf, newline + 1);
          ++*lineEnds_;
          return Text(std::string_view(next, size));
        }
      }
    }
    return ReadSlowly(true);
  }

  // Reads `count` lines and forgets them.
  void Skip(std::int32_t count) {
    while (count > 0 && in_.rdstate() == std::ios::goodbit) {
      // The lines that end in the buffer, without a look inside them.
      std::streambuf& buf = *in_.rdbuf();
      char* next = Area::Next(buf);
      char* end = Area::End(buf);
      for (char* newline; count > 0 && (newline = FindNewline(next, end)) != nullptr &&
                          static_cast<std::size_t>(newline - next) <= kMaxLineLength;
           --count) {
        next = newline + 1;
        ++*lineEnds_;
      }
      Area::Take(buf, next);
      if (count == 0) return;
      ReadSlowly(false);
      --count;
    }
    if (count > 0) ReadSlowly(false);  // as a read of a stream not good
  }

 private:
  // The get area of any stream buffer: a class derived from std::streambuf
  // may name its protected members, and a pointer to them reaches them on
  // every buffer. Never made.
  struct Area : std::streambuf {
    static char* Next(std::streambuf& buf) { return (buf.*&Area::gptr)(); }
    static char* End(std::streambuf& buf) { return (buf.*&Area::egptr)(); }
    // Takes the characters before `next`.
    static void Take(std::streambuf& buf, char* next) {
      (buf.*&Area::setg)((buf.*&Area::eback)(), next, End(buf));
    }
  };

  static char* FindNewline(char* next, char* end) {
    return next == end ? nullptr : static_cast<char*>(std::memchr(next, '\n', end - next));
  }
  // The text of `line`: up to its first NUL, unless it is the program's own.
  std::string_view Text(std::string_view line) const {
    const void* nul =
        !cutAtNul_ || line.empty() ? nullptr : std::memchr(line.data(), '\0', line.size());
    return nul == nullptr ? line : line.substr(0, static_cast<const char*>(nul) - line.data());
  }

  // Any line. Unless `keep` says otherwise its text is copied into
  // `storage_` when it runs across refills or has carriage returns to drop.
  std::string_view ReadSlowly(bool keep);

  std::istream& in_;
  bool dropCr_;
  bool cutAtNul_;
  std::int32_t* lineEnds_;  // the buffer's count, or else ownLineEnds_
  std::int32_t ownLineEnds_ = 0;
  std::unique_ptr<char[]> storage_;  // kMaxLineLength characters, made when first needed
};

#endif  // IIWGSTRIP_FOUNDATION_LINE_READER_H_
