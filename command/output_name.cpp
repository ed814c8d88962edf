// SPDX-License-Identifier: MIT
#include "command/output_name.h"

#include <cstring>
#include <string_view>

#include "io/input_file.h"
#include "io/replacing_file.h"

namespace {

// Names of seven characters or more keep their length in the default name.
constexpr std::size_t kShortenedFrom = 7;

// The code keeps all its digits and gets at least two: 7 gives ".07" and 100 gives ".100".
void AppendCode(std::string& text, std::int16_t code) {
  text += '.';
  AppendCodeDigits(text, code);
}

}  // namespace

String MakeFileName(String name, std::uint16_t month, std::int16_t code) {
  // Built afresh: writing into `name` would reach every sharer of its text.
  std::string result = name.CStr();
  std::string::size_type slash = result.rfind('/');
  // Only the part after the last slash counts: "data/STN" has 8 characters with the slash at 4,
  // which leaves 3.
  std::size_t baseLength = result.size() - (slash == std::string::npos ? 0 : slash + 1);
  // Two digits for months 1 to 12: 3 gives "03" and 12 gives "12".
  char tens = month >= 10 ? '1' : '0';
  char units = static_cast<char>('0' + month % 10);
  if (baseLength < kShortenedFrom) {
    result += tens;
    result += units;
  } else {
    // The base has at least seven characters here, so the two overwritten belong to it and never
    // to the directory: "ABCDEFG" in month 1 becomes "ABCDE01".
    result[result.size() - 2] = tens;
    result[result.size() - 1] = units;
  }
  AppendCode(result, code);
  return String(result.c_str());
}

// Settles the directory first, then the name: a template wins, then the short form, then the full
// name with or without the year.
OutputPath OutputFileName(const OutputNaming& naming, const String& baseName, NameFields fields) {
  std::string stem = baseName.CStr();
  if (naming.directory) {
    std::string_view directory = *naming.directory;
    // Stops at one character so that "/" survives, while "out//" becomes "out".
    while (directory.size() > 1 && directory.back() == '/')
      directory.remove_suffix(1);
    std::string::size_type slash = stem.rfind('/');
    if (slash != std::string::npos) stem.erase(0, slash + 1);
    // The root counts as empty here, since the slash added would otherwise make "//STN".
    stem = (directory == "/" ? std::string() : std::string(directory)) + "/" + stem;
  }
  // Measured before a template is expanded, so directories that the template adds lie beyond it
  // and are made as needed.
  std::size_t rootLength = ReplacingFile::DirectoryOf(stem).size();
  if (naming.names) {
    std::string_view base = std::string_view(stem).substr(rootLength);
    // A view into `stem`, which must stay unchanged until Expand() has returned.
    fields.base = base;
    fields.shortName = base.substr(0, base.size() < kShortenedFrom ? base.size() : base.size() - 2);
    return {stem.substr(0, rootLength) + naming.names->Expand(fields), rootLength};
  }
  if (!naming.fullNames && !naming.withYear) {
    return {MakeFileName(stem.c_str(), fields.month, fields.code).CStr(), rootLength};
  }
  // The year goes before the month: "JR055" becomes "JR0552022", then "JR055202206".
  if (naming.withYear) AppendYear(stem, fields.year);
  AppendTwoDigits(stem, fields.month);
  AppendCode(stem, fields.code);
  return {stem, rootLength};
}

String StripExtension(String name) {
  const char* text = name.CStr();
  const char* slash = std::strrchr(text, '/');
  // Positions in a String count from 1: in "dir/.IIW" the slash is at offset 3, so the last
  // component begins at position 5.
  std::uint16_t baseStart = slash == nullptr ? 1 : static_cast<std::uint16_t>(slash - text + 2);
  std::uint16_t length = name.Length();
  // A '.' that begins the last component, or ends the name, starts no
  // extension.
  for (std::uint16_t p = baseStart + 1; p < length; ++p) {
    // Keeps the p - 1 characters before the dot: in "A.B.C" it is at position 2, which leaves "A".
    if (name[p] == '.') return name.SubString(1, p - 1);
  }
  return name;
}

String InputBaseName(const char* name) {
  return IsStandardInput(name) ? String("stdin") : StripExtension(String(name));
}
