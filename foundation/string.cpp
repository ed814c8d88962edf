// SPDX-License-Identifier: MIT
#include "foundation/string.h"

#include <cstring>
#include <new>
#include <string_view>

#include "foundation/exception.h"
#include "foundation/line_reader.h"

// Implements String as a handle on a reference-counted heap representation that holds the
// characters. Copying and assigning share a representation and adjust its count. Append, case
// conversion and stream input fill a new one and then swap it in with Take, so other holders keep
// the old text. Text ends at the first NUL, and lengths are measured when needed.
String::StringRep* String::NewRep(std::size_t size, const char* operation) {
  return NewRep(size, "string rep", operation);
}

// Header and characters share one block, and `size` must include the terminator. The nothrow form
// returns null, so that failure is raised with `item` and `operation` named in the report.
String::StringRep* String::NewRep(std::size_t size, const char* item, const char* operation) {
  void* memory = ::operator new(sizeof(StringRep) + size, std::nothrow);
  if (memory == nullptr) Raise(OutOfFreeStore(item, operation));
  return new (memory) StringRep;
}

// The last holder runs the destructor by hand and frees the raw block, mirroring the placement new
// in NewRep. `rep` must not be null.
void String::Release(StringRep* rep) {
  if (rep->RemoveReference().ReferenceCount() == 0) {
    rep->~StringRep();
    ::operator delete(rep);
  }
}

// Takes over a hold the caller already has, without raising the count. The old text may be freed
// here, so anything read from it must be read before.
void String::Take(StringRep* rep) {
  Release(rep_);
  rep_ = rep;
}

String::String() : rep_(NewRep(1, "String::String()")) {}

String::String(const char* s) : rep_(nullptr) {
  if (s == nullptr) Raise(NullPointer("char pointer", "String::String()"));
  std::size_t n = std::strlen(s);
  rep_ = NewRep(n + 1, "String::String()");
  std::memcpy(rep_->buffer, s, n + 1);
}

// Copies at most n characters: "hello" with 3 gives "hel". A shorter source ends the text early,
// as strncpy fills the rest with NULs.
String::String(const char* s, std::uint16_t n) : rep_(nullptr) {
  if (s == nullptr) Raise(NullPointer("char pointer", "String::String()"));
  rep_ = NewRep(std::size_t{n} + 1, "String::String()");
  std::strncpy(rep_->buffer, s, n);
  rep_->buffer[n] = '\0';
}

String::String(const String& other) : rep_(other.rep_) {
  rep_->AddReference();
}

String::~String() {
  Release(rep_);
}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): the new count rises first
String& String::operator=(const String& other) {
  // On self-assignment a count of 1 goes to 2 and back to 1; released first, it would reach 0 and
  // free the text.
  other.rep_->AddReference();
  Take(other.rep_);
  return *this;
}

std::uint16_t String::Length() const {
  return static_cast<std::uint16_t>(std::strlen(rep_->buffer));
}

// Indices run from 1 to Length(): in "abc", 1 is 'a', and 0 and 4 raise. The reference leads into
// the representation, so a write shows in each String sharing it.
char& String::operator[](std::uint16_t i) {
  if (i == 0 || i > Length()) Raise(OutOfRange("String index", "String::operator[]()"));
  return rep_->buffer[i - 1];
}

const char& String::operator[](std::uint16_t i) const {
  if (i == 0 || i > Length()) Raise(OutOfRange("String index", "String::operator[]() const"));
  return rep_->buffer[i - 1];
}

String& String::Append(const String& t) {
  // Sizes are counted in full width: the 16-bit Length() of a huge string
  // must never size a buffer.
  std::size_t n = std::strlen(rep_->buffer);
  std::size_t m = std::strlen(t.rep_->buffer);
  StringRep* rep = NewRep(n + m + 1, "String::Append()");
  std::memcpy(rep->buffer, rep_->buffer, n);
  std::memcpy(rep->buffer + n, t.rep_->buffer, m + 1);  // t may be *this: read before Take
  Take(rep);
  return *this;
}

String& String::Append(const char& c) {
  std::size_t n = std::strlen(rep_->buffer);
  // Room for the new character and the terminator.
  StringRep* rep = NewRep(n + 2, "String::Append()");
  std::memcpy(rep->buffer, rep_->buffer, n);
  rep->buffer[n] = c;  // c may live in the old representation: read before Take
  rep->buffer[n + 1] = '\0';
  Take(rep);
  return *this;
}

// Called for indices already found bad. If each lies within the string, their order is at fault,
// as with start 4 and end 2.
void String::RaiseSubStringError(std::uint16_t length, std::uint16_t start, std::uint16_t end) {
  if (start == 0 || start > length) Raise(OutOfRange("start index", "String::SubString()"));
  if (end == 0 || end > length) Raise(OutOfRange("end index", "String::SubString()"));
  Raise(InvalidItem("sub-string indices", "String::SubString()"));
}

// Both ends are included: 2 to 4 of "hello" copies 3 characters from offset 1, "ell". The check
// comes first because the subtractions need 1 <= start <= end.
String String::SubString(std::uint16_t start, std::uint16_t end) const {
  CheckSubString(Length(), start, end);
  return String(rep_->buffer + (start - 1), static_cast<std::uint16_t>(end - start + 1));
}

void String::ConvertCase(bool toUpper) {
  std::size_t n = std::strlen(rep_->buffer);
  StringRep* rep = NewRep(n + 1, toUpper ? "String::ToUpper()" : "String::ToLower()");
  // Running up to and including n copies the terminator too. Only the letters a-z and A-Z change,
  // whatever the locale.
  for (std::size_t i = 0; i <= n; ++i) {
    char c = rep_->buffer[i];
    if (toUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!toUpper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    rep->buffer[i] = c;
  }
  Take(rep);
}

String& String::ToUpper() {
  ConvertCase(true);
  return *this;
}

String& String::ToLower() {
  ConvertCase(false);
  return *this;
}

// One line, read as LineReader reads it.
std::istream& operator>>(std::istream& in, String& s) {
  LineReader reader(in);  // holds a line that ran across refills
  std::string_view line = reader.Read();
  String::StringRep* rep = String::NewRep(line.size() + 1, "buffer", "String operator>>()");
  // An empty view may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (!line.empty()) std::memcpy(rep->buffer, line.data(), line.size());
  rep->buffer[line.size()] = '\0';
  s.Take(rep);
  return in;
}

namespace {

// The sign of the result gives the order, by unsigned byte values; the operators below test it
// against 0.
int Compare(const char* a, const char* b) {
  return std::strcmp(a, b);
}

}  // namespace

int operator==(const String& a, const String& b) {
  return Compare(a.CStr(), b.CStr()) == 0;
}
int operator!=(const String& a, const String& b) {
  return Compare(a.CStr(), b.CStr()) != 0;
}
int operator<(const String& a, const String& b) {
  return Compare(a.CStr(), b.CStr()) < 0;
}
int operator<=(const String& a, const String& b) {
  return Compare(a.CStr(), b.CStr()) <= 0;
}
int operator>(const String& a, const String& b) {
  return Compare(a.CStr(), b.CStr()) > 0;
}
int operator>=(const String& a, const String& b) {
  return Compare(a.CStr(), b.CStr()) >= 0;
}
// The overloads for plain C strings compare without building a String; `b` must not be null.
int operator==(const String& a, const char* b) {
  return Compare(a.CStr(), b) == 0;
}
int operator!=(const String& a, const char* b) {
  return Compare(a.CStr(), b) != 0;
}
int operator<(const String& a, const char* b) {
  return Compare(a.CStr(), b) < 0;
}
int operator<=(const String& a, const char* b) {
  return Compare(a.CStr(), b) <= 0;
}
int operator>(const String& a, const char* b) {
  return Compare(a.CStr(), b) > 0;
}
int operator>=(const String& a, const char* b) {
  return Compare(a.CStr(), b) >= 0;
}

std::ostream& operator<<(std::ostream& os, const String& s) {
  return os << s.CStr();
}
