// AnonymousFStream: a temporary file of text lines that nobody else can see.
// It lives in $TMPDIR (else /tmp), readable and writable by its owner only,
// and has no name (where the system cannot, it is unlinked at once), so it
// vanishes with the process however that ends. Lines are written first and then read back from the
// start; a write after reading starts the file over. Failures end the run with "Cannot use
// temporary file in DIR: REASON".
#ifndef IIWGSTRIP_IIWG_ANONYMOUS_FSTREAM_H_
#define IIWGSTRIP_IIWG_ANONYMOUS_FSTREAM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/string.h"

class TemporaryFile;

class AnonymousFStream {
 public:
  AnonymousFStream();
  ~AnonymousFStream();
  AnonymousFStream(const AnonymousFStream&) = delete;
  AnonymousFStream& operator=(const AnonymousFStream&) = delete;

  // Appends `line` and a line end; an empty line is not written.
  AnonymousFStream& operator<<(const String& line);
  // Reads the next line; past the last one, an empty line.
  AnonymousFStream& operator>>(String& line);

  // The same two without a String, for the per-value paths; the line read
  // stays valid until the next read.
  void Write(const char* text, std::size_t length);
  std::string_view ReadLine();

 private:
  enum class Mode { kWriting, kReading };

  void StartReading();
  [[noreturn]] void FailWith(int error) const;

  std::string directory_;
  std::unique_ptr<TemporaryFile> file_;
  Mode mode_ = Mode::kWriting;
  std::int64_t size_ = 0;  // bytes written since the file started over
};

#endif  // IIWGSTRIP_IIWG_ANONYMOUS_FSTREAM_H_
