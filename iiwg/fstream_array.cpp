// SPDX-License-Identifier: MIT
#include "iiwg/fstream_array.h"

#include <new>

#include "foundation/exception.h"
#include "iiwg/iiwg_format.h"

// Fills fixed slots from 0 upwards, with count_ as the bound for every search and index check. A
// new key takes the next slot, and count_ grows after both stream and key are stored.
FStreamArray::FStreamArray() {
  for (AnonymousFStream*& file : files_)
    file = nullptr;
}

FStreamArray::~FStreamArray() {
  Clear();
}

void FStreamArray::CheckIndex(unsigned index) const {
  if (index >= count_) Raise(OutOfRange("index", "FStreamArray::operator[]"));
}

AnonymousFStream* FStreamArray::operator[](unsigned index) {
  CheckIndex(index);
  return files_[index];
}

String& FStreamArray::Key(unsigned index) {
  CheckIndex(index);
  return keys_[index];
}

bool FStreamArray::Contains(const String& key) const {
  for (int i = 0; i < count_; ++i) {
    if (keys_[i] == key) return true;
  }
  return false;
}

AnonymousFStream* FStreamArray::operator[](const String& key) {
  for (int i = 0; i < count_; ++i) {
    if (keys_[i] == key) return files_[i];
  }
  // Checked after the search, so known keys are still found in a full array.
  if (count_ >= kMaxCharacteristics) Raise(OutOfRange("String index", "FStreamArray::operator[]"));
  AnonymousFStream* file = new (std::nothrow) AnonymousFStream;
  if (file == nullptr) Raise(OutOfFreeStore("stream", "FStreamArray::operator[]"));
  files_[count_] = file;
  keys_[count_] = key;
  ++count_;
  return file;
}

void FStreamArray::Clear() {
  for (int i = 0; i < count_; ++i) {
    delete files_[i];
    files_[i] = nullptr;
  }
  // The old keys stay in their slots, but with a count of 0 no search reaches them.
  count_ = 0;
}
