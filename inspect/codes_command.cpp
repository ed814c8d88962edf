// SPDX-License-Identifier: MIT
// iiwg codes: the standard characteristic table, one row per code with a
// name of its own (placeholders left out) and the units the table gives
// that name, as an aligned table, TSV or JSON.
#include <cstdint>
#include <string>
#include <string_view>

#include "iiwg/characteristic_table.h"
#include "inspect/commands.h"
#include "inspect/text_escape.h"
#include "inspect/usage.h"

namespace {

// The enumerators number the rows of kOptions, so a new option must take the same place in both.
enum Row : std::size_t { kHelp = kHelpRow, kVersion = kVersionRow, kTsv, kJson };
constexpr OptionSpec kOptions[] = {
    kHelpOption, kVersionOption, {0, "tsv", false}, {0, "json", false}};

// The longest name, "h'MUF3000", fits.
constexpr std::size_t kNameWidth = 10;

void AppendRow(std::string& out, TableFormat format, std::int16_t code, std::string_view name,
               std::string_view units, bool first) {
  // The table and TSV cases break to the shared line end below; JSON returns, because its line
  // breaks come before each object.
  switch (format) {
    case TableFormat::kTable: {
      std::string number = std::to_string(code);
      // Right-aligns the code under "CODE". A code of more than four digits would wrap this
      // unsigned subtraction.
      out.append(4 - number.size(), ' ');
      out += number + "  ";
      out += name;
      if (!units.empty()) {
        // A name of 4 characters gets 6 blanks, which puts its units under "UNITS"; one of 10 or
        // more still gets a single blank.
        out.append(name.size() < kNameWidth ? kNameWidth - name.size() : 1, ' ');
        out += units;
      }
      break;
    }
    case TableFormat::kTsv:
      out += std::to_string(code) + '\t';
      AppendTsvField(out, name);
      out += '\t';
      AppendTsvField(out, units);
      break;
    case TableFormat::kJson:
      out += first ? "\n" : ",\n";
      out += "{\"ursi_code\": " + std::to_string(code) + ", \"name\": ";
      AppendJsonString(out, name);
      out += ", \"units\": ";
      AppendJsonString(out, units);
      out += '}';
      return;
  }
  out += '\n';
}

}  // namespace

int RunCodes(std::string_view program, std::span<const char* const> args, StandardOutput& out) {
  int status = 0;
  std::optional<ParsedOptions> options = ParseCommandOptions(program, args, kOptions, out, status);
  if (!options) return status;
  // Chosen before the header is written, so a refused choice leaves no partial output.
  std::optional<TableFormat> format = ChooseTableFormat(program, *options, kTsv, kJson);
  if (!format) return 1;
  std::string& text = out.Text();
  if (*format == TableFormat::kTable) {
    text += "CODE  NAME      UNITS\n";
  } else if (*format == TableFormat::kTsv) {
    text += "ursi_code\tname\tunits\n";
  } else {
    text += '[';
  }
  // Tracks rows written, not codes visited: the lowest codes may be skipped, and the first object
  // must still go without a comma.
  bool first = true;
  for (std::int16_t code = 0; code < kStandardCodeCount; ++code) {
    if (!HasStandardName(code)) continue;
    String name = StandardIIWGName(code);
    String units = StandardIIWGNameToUnits(name);
    AppendRow(text, *format, code, name.CStr(), TrimBlanks(units.CStr()), first);
    first = false;
  }
  if (*format == TableFormat::kJson) text += "\n]\n";
  return 0;
}
