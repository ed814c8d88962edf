#include "foundation/exception.h"

#include <cstring>
#include <iostream>

namespace {

void CopyField(char* field, const char* text, int size) {
  field[0] = '\0';
  if (text != nullptr) {
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
  }
}

ReadingContext* innermostContext = nullptr;

}  // namespace

Exception::Exception(const char* first, const char* second, const char* operation) {
  CopyField(first_, first, kFieldSize);
  CopyField(second_, second, kFieldSize);
  CopyField(operation_, operation, kFieldSize);
}

std::ostream& operator<<(std::ostream& os, const Exception& e) {
  return os << e.first_ << ' ' << e.second_ << " in " << e.operation_ << '.';
}

void Raise(const Exception& e) {
  std::cerr << "EXCEPTION: " << e << std::endl;
  if (innermostContext != nullptr) {
    std::cerr << "  while reading " << innermostContext->fileName_ << ", line "
              << innermostContext->LineNumber() << std::endl;
  }
  throw Unwind{};
}

void Warn(const Exception& e) {
  std::cerr << "WARNING: " << e << std::endl;
}

void Fail(const char* message) {
  std::cerr << message << std::endl;
  throw Unwind{};
}

ReadingContext::ReadingContext(const char* fileName)
    : fileName_(fileName), outer_(innermostContext) {
  innermostContext = this;
}

ReadingContext::~ReadingContext() {
  innermostContext = outer_;
}
