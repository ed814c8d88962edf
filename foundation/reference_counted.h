// SPDX-License-Identifier: MIT
// Base of every object shared by several holders. The count only counts: the
// holder that brings it to 0 destroys the object.
#ifndef IIWGSTRIP_FOUNDATION_REFERENCE_COUNTED_H_
#define IIWGSTRIP_FOUNDATION_REFERENCE_COUNTED_H_

#include <cstdint>

class ReferenceCounted {
 public:
  ReferenceCounted() = default;
  // A copy starts with its creator as its only holder.
  ReferenceCounted(const ReferenceCounted&) {}
  ReferenceCounted& operator=(const ReferenceCounted& other) {
    if (this != &other) references = 1;
    return *this;
  }

  ReferenceCounted& AddReference() {
    ++references;
    return *this;
  }
  ReferenceCounted& RemoveReference() {
    --references;
    return *this;
  }
  std::uint16_t ReferenceCount() const { return references; }
  bool IsShared() const { return references > 1; }

 private:
  std::uint16_t references = 1;
};

#endif  // IIWGSTRIP_FOUNDATION_REFERENCE_COUNTED_H_
