// SPDX-License-Identifier: MIT
// How output files are named: nameMM.CC beside the input, or as the options
// ask (another directory, the whole base name, the year in the name, a
// template of their own).
#ifndef IIWGSTRIP_COMMAND_OUTPUT_NAME_H_
#define IIWGSTRIP_COMMAND_OUTPUT_NAME_H_

#include <cstdint>
#include <optional>
#include <string>

#include "command/name_template.h"
#include "foundation/string.h"

struct OutputNaming {
  std::optional<std::string> directory;  // instead of the input's
  bool fullNames = false;                // no seven-character rule
  bool withYear = false;                 // nameYYYYMM.CC; implies fullNames
  std::optional<NameTemplate> names;     // overrides fullNames and withYear
};

// An output's name, and the length of its part that names the output
// directory, which must exist: directories after it are made as needed.
struct OutputPath {
  std::string name;
  std::size_t rootLength = 0;
};

// nameMM.CC: the last path component of `name` gets the two month digits
// (replacing its last two characters when it has 7 or more), then '.' and the
// code with at least two digits.
String MakeFileName(String name, std::uint16_t month, std::int16_t code);

// The name without its extension: everything before the first '.' of its
// last path component that is neither that component's first nor the name's
// last character. Outputs are named after it.
String StripExtension(String name);

// The base name of the outputs of input file `name` of a command line:
// StripExtension(), and "stdin" for the standard input.
String InputBaseName(const char* name);

// The output file of a block's characteristic, as `fields` give them, from
// the input's `baseName` (the input's name without its extension), which
// gives the fields of the input's names.
OutputPath OutputFileName(const OutputNaming& naming, const String& baseName, NameFields fields);

#endif  // IIWGSTRIP_COMMAND_OUTPUT_NAME_H_
