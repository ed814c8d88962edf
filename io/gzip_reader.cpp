// SPDX-License-Identifier: MIT
#include "io/gzip_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "io/file_system.h"

namespace {

constexpr std::size_t kInputSize = 1 << 16;
constexpr std::size_t kDiscardedSize = 1 << 14;
// zlib's window size, and the header and trailer that gzip adds: gzip only.
constexpr int kGzipWindowBits = 15 + 16;

IoError Corrupt() {
  return IoError{IoCall::kRead, IoError::kCorruptCompressedData};
}

}  // namespace

bool StartsCompressed(const char* data, std::size_t size) {
  return size >= 2 && data[0] == kGzipMagic[0] && data[1] == kGzipMagic[1];
}

GzipReader::GzipReader(int fd, const char* start, std::size_t size)
    : fd_(fd),
      inputSize_(std::max(size, kInputSize)),
      input_(new unsigned char[inputSize_]),
      discarded_(new char[kDiscardedSize]) {
  if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
  std::memcpy(input_.get(), start, size);
  stream_.next_in = input_.get();
  stream_.avail_in = static_cast<uInt>(size);
}

GzipReader::~GzipReader() {
  inflateEnd(&stream_);
}

bool GzipReader::ReadInput(IoError& error) {
  if (stream_.avail_in != 0) return true;
  if (fileEnded_) return false;
  std::size_t n = 0;
  error = FileSystemInUse().Read(fd_, reinterpret_cast<char*>(input_.get()), inputSize_, n);
  if (error) return false;
  stream_.next_in = input_.get();
  stream_.avail_in = static_cast<uInt>(n);
  fileEnded_ = n == 0;
  return !fileEnded_;
}

IoError GzipReader::Read(char* data, std::size_t size, std::size_t& got) {
  got = 0;
  auto wanted = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
  stream_.next_out = reinterpret_cast<unsigned char*>(data);
  stream_.avail_out = wanted;
  IoError error;
  while (stream_.avail_out == wanted && wanted != 0) {
    bool more = ReadInput(error);
    if (error) return error;
    if (memberEnded_) {
      // The end of the file, or else the next member.
      if (!more) break;
      inflateReset(&stream_);
      memberEnded_ = false;
    }
    // Without more input, what the stream still holds, if anything.
    int result = inflate(&stream_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      memberEnded_ = true;
    } else if (result == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (result != Z_OK) {
      // Z_BUF_ERROR at the end of the file: a member cut short.
      return Corrupt();
    }
  }
  got = wanted - stream_.avail_out;
  return IoError{};
}

IoError GzipReader::ReadToEnd() {
  for (std::size_t got = 1; got != 0;) {
    if (IoError error = Read(discarded_.get(), kDiscardedSize, got)) return error;
  }
  return IoError{};
}
