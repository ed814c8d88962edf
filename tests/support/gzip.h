// SPDX-License-Identifier: MIT
// gzip data for tests, made with zlib: what `gzip` writes for one member.
#ifndef IIWGSTRIP_TESTS_SUPPORT_GZIP_H_
#define IIWGSTRIP_TESTS_SUPPORT_GZIP_H_

#include <zlib.h>

#include <stdexcept>
#include <string>

// `bytes` compressed as one gzip member, at zlib's `level` (0 to 9; 0
// stores them as they are).
inline std::string Gzip(const std::string& bytes, int level = Z_BEST_COMPRESSION) {
  z_stream stream = {};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  // zlib takes its input as not const, and only reads it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

#endif  // IIWGSTRIP_TESTS_SUPPORT_GZIP_H_
