// SPDX-License-Identifier: MIT
#include "foundation/line_reader.h"

#include <algorithm>
#include <new>

#include "foundation/exception.h"

// Settles how a stream's lines are taken and does the reads that the inline Read and Skip cannot
// finish. The constructor looks at the stream's buffer once, for the treatment of carriage returns
// and NULs and for the place where line ends are counted; ReadSlowly then takes a line across as
// many refills as it needs. The stream must keep its buffer while the reader lives, since
// lineEnds_ may point into it.
LineReader::LineReader(std::istream& in) : in_(in) {
  auto* lines = dynamic_cast<LineBuf*>(in.rdbuf());
  dropCr_ = lines != nullptr && lines->CrLf();
  cutAtNul_ = lines == nullptr || lines->CrLf();
  lineEnds_ = lines != nullptr ? &lines->lineEnds_ : &ownLineEnds_;
}

std::string_view LineReader::ReadSlowly(bool keep) {
  if (!in_.good()) {
    in_.setstate(std::ios::failbit);
    return {};
  }
  std::streambuf* buf = in_.rdbuf();  // a good stream has one
  std::size_t length = 0;             // of the line so far, without the carriage returns dropped
  bool any = false;                   // whether more than carriage returns was taken
  bool kept = false;                  // whether its text is in storage_
  while (true) {
    if (std::streambuf::traits_type::eq_int_type(buf->sgetc(),
                                                 std::streambuf::traits_type::eof())) {
      // Data before the end makes a last line, so only eofbit is set; with nothing but dropped
      // carriage returns the read has failed as well.
      in_.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      return kept ? Text(std::string_view(storage_.get(), length)) : std::string_view();
    }
    char* next = Area::Next(*buf);
    char* end = Area::End(*buf);
    char* newline = FindNewline(next, end);
    char* stop = newline != nullptr ? newline : end;
    auto size = static_cast<std::size_t>(stop - next);
    std::size_t counted =
        dropCr_ ? size - static_cast<std::size_t>(std::count(next, stop, '\r')) : size;
    // `length` never passes the limit, so the subtraction cannot wrap. With 65000 characters so
    // far, 535 more fit and 536 raise.
    if (counted > kMaxLineLength - length) {
      // The line is taken as far as the limit, so that the report names it.
      for (std::size_t room = kMaxLineLength - length; room > 0; ++next) {
        if (!(dropCr_ && *next == '\r')) --room;
      }
      Area::Take(*buf, next);
      Raise(OutOfRange("line length", "String operator>>()"));
    }
    any = any || newline != nullptr || counted != 0;
    if (newline != nullptr) ++*lineEnds_;
    // The whole line lies in this piece with nothing to drop, so the view can point into the
    // stream's buffer without a copy.
    if (newline != nullptr && !kept && counted == size) {
      Area::Take(*buf, newline + 1);
      return keep ? Text(std::string_view(next, size)) : std::string_view();
    }
    if (keep) {
      if (storage_ == nullptr) {
        storage_.reset(new (std::nothrow) char[kMaxLineLength]);
        if (storage_ == nullptr) Raise(OutOfFreeStore("buffer", "String operator>>()"));
      }
      if (dropCr_) {
        std::remove_copy(next, stop, storage_.get() + length, '\r');
      } else {
        std::memcpy(storage_.get() + length, next, size);
      }
      kept = true;
    }
    length += counted;
    Area::Take(*buf, newline != nullptr ? newline + 1 : end);
    if (newline != nullptr) {
      return kept ? Text(std::string_view(storage_.get(), length)) : std::string_view();
    }
  }
}
