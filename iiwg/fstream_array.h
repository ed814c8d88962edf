// FStreamArray: the temporary value files of one block, one per key (a
// characteristic's name as read), in the order the keys first came. It owns
// the streams; at most 63 exist at a time.
#ifndef IIWGSTRIP_IIWG_FSTREAM_ARRAY_H_
#define IIWGSTRIP_IIWG_FSTREAM_ARRAY_H_

#include <cstdint>

#include "foundation/string.h"
#include "iiwg/anonymous_fstream.h"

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
  static constexpr int kSlots = 64;
  static constexpr int kMaxStreams = 63;

  void CheckIndex(unsigned index) const;

  AnonymousFStream* files_[kSlots];
  String keys_[kSlots];
  std::uint16_t count_ = 0;
};

#endif  // IIWGSTRIP_IIWG_FSTREAM_ARRAY_H_
