// SPDX-License-Identifier: MIT
// GzipReader: the data of a gzip-compressed file as they are decompressed,
// read from its descriptor through the file system in use. Every member of
// a file of several is read, one after the other, as `gzip -d` does. Data
// that are corrupt, cut short, or followed by anything but another member
// fail the read with IoError::kCorruptCompressedData.
#ifndef IIWGSTRIP_IO_GZIP_READER_H_
#define IIWGSTRIP_IO_GZIP_READER_H_

#include <zlib.h>

#include <cstddef>
#include <memory>

#include "io/io_error.h"

// The two bytes gzip data begin with.
inline constexpr char kGzipMagic[2] = {'\x1f', '\x8b'};

// Whether `size` bytes of `data`, a file's first, begin as gzip data.
bool StartsCompressed(const char* data, std::size_t size);

class GzipReader {
 public:
  // Decompresses the data of `fd` from its position on, after the `size`
  // bytes of `start`, read from it already. Memory run out throws
  // std::bad_alloc.
  GzipReader(int fd, const char* start, std::size_t size);
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Up to `size` bytes of the decompressed data, at least one unless the
  // data have ended; `got` says how many.
  IoError Read(char* data, std::size_t size, std::size_t& got);
  // Reads the rest of the data, and forgets it: whether they are sound to
  // their end. Allocates nothing.
  IoError ReadToEnd();

 private:
  // Reads the next compressed bytes once all are taken; false at the end of
  // the file.
  bool ReadInput(IoError& error);

  int fd_;
  std::size_t inputSize_;
  std::unique_ptr<unsigned char[]> input_;
  std::unique_ptr<char[]> discarded_;  // for ReadToEnd()
  z_stream stream_ = {};
  bool fileEnded_ = false;
  bool memberEnded_ = false;
};

#endif  // IIWGSTRIP_IO_GZIP_READER_H_
