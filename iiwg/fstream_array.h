// SPDX-License-Identifier: MIT
// FStreamArray: the temporary value files of one block, one per key (a
// characteristic's name as read), in the order the keys first came. It owns
// the streams; at most one per characteristic of a block exists at a time.
#ifndef IIWGSTRIP_IIWG_FSTREAM_ARRAY_H_
#define IIWGSTRIP_IIWG_FSTREAM_ARRAY_H_

#include <cstdint>

#include "foundation/string.h"
#include "iiwg/anonymous_fstream.h"
#include "iiwg/iiwg_format.h"

class FStreamArray {
 public:
  FStreamArray();
  virtual ~FStreamArray();
  FStreamArray(const FStreamArray&) = delete;
  FStreamArray& operator=(const FStreamArray&) = delete;

  std::uint16_t Count() const { return count_; }
  AnonymousFStream* operator[](unsigned index);
  String& Key(unsigned index);
  // The stream of `key` (whole-string equality), created when new.
  AnonymousFStream* operator[](const String& key);
  // Whether `key` has a stream already.
  bool Contains(const String& key) const;
  // Destroys every stream, and with it its file.
  void Clear();

 private:
  void CheckIndex(unsigned index) const;

  AnonymousFStream* files_[kMaxCharacteristics];
  String keys_[kMaxCharacteristics];
  std::uint16_t count_ = 0;
};

#endif  // IIWGSTRIP_IIWG_FSTREAM_ARRAY_H_
