// SPDX-License-Identifier: MIT
// String: the text type. A handle to a shared, reference-counted array of
// characters. Copies share; writing through operator[] is seen by every
// sharer (there is no copy-on-write); Append, case conversion and reading
// give the string a representation of its own. Positions count from 1.
#ifndef IIWGSTRIP_FOUNDATION_STRING_H_
#define IIWGSTRIP_FOUNDATION_STRING_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

#include "foundation/reference_counted.h"

class String {
 public:
  // The characters live in the same allocation, right after the object.
  class StringRep : public ReferenceCounted {
   public:
    StringRep(const StringRep&) = delete;
    StringRep& operator=(const StringRep&) = delete;

    char* buffer;

   private:
    friend class String;
    StringRep() : buffer(reinterpret_cast<char*>(this + 1)) { buffer[0] = '\0'; }
    ~StringRep() = default;
  };

  String();
  String(const char* s);  // NOLINT: strings convert from literals freely
  String(const char* s, std::uint16_t n);
  String(const String& other);
  ~String();
  String& operator=(const String& other);

  explicit operator const char*() const { return rep_->buffer; }
  const char* CStr() const { return rep_->buffer; }

  std::uint16_t Length() const;
  bool IsEmpty() const { return rep_->buffer[0] == '\0'; }

  char& operator[](std::uint16_t i);
  const char& operator[](std::uint16_t i) const;

  String& Append(const String& t);
  String& Append(const char& c);
  String SubString(std::uint16_t start, std::uint16_t end) const;
  // The checks of SubString on a string of `length` characters, with its
  // reports: for code that reads fixed columns without making strings.
  static void CheckSubString(std::uint16_t length, std::uint16_t start, std::uint16_t end) {
    if (start == 0 || start > length || end == 0 || end > length || end < start) {
      RaiseSubStringError(length, start, end);
    }
  }

  String& ToUpper();
  String& ToLower();

  // Reads one line as LineReader does (at most 65535 characters).
  friend std::istream& operator>>(std::istream& in, String& s);

 private:
  [[noreturn]] static void RaiseSubStringError(std::uint16_t length, std::uint16_t start,
                                               std::uint16_t end);
  // A representation of `size` characters, the first one NUL.
  static StringRep* NewRep(std::size_t size, const char* operation);
  // The same, naming `item` when memory runs out.
  static StringRep* NewRep(std::size_t size, const char* item, const char* operation);
  static void Release(StringRep* rep);
  void Take(StringRep* rep);  // releases the old representation
  void ConvertCase(bool toUpper);

  StringRep* rep_;
};

// The twelve comparisons: 1 when the relation holds, else 0, by unsigned
// byte order with a prefix first.
int operator==(const String& a, const String& b);
int operator!=(const String& a, const String& b);
int operator<(const String& a, const String& b);
int operator<=(const String& a, const String& b);
int operator>(const String& a, const String& b);
int operator>=(const String& a, const String& b);
int operator==(const String& a, const char* b);
int operator!=(const String& a, const char* b);
int operator<(const String& a, const char* b);
int operator<=(const String& a, const char* b);
int operator>(const String& a, const char* b);
int operator>=(const String& a, const char* b);

// Written as a plain character string, so width and fill apply.
std::ostream& operator<<(std::ostream& os, const String& s);

#endif  // IIWGSTRIP_FOUNDATION_STRING_H_
