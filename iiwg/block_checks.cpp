// SPDX-License-Identifier: MIT
#include "iiwg/block_checks.h"

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/exception.h"
#include "iiwg/characteristic_table.h"
#include "iiwg/iiwg_format.h"
#include "iiwg/value_field.h"

namespace {

// Gathers doubts about a block without stopping its reading: each check adds to one list through
// Warn, and Take hands that list over in line order and leaves it empty for the next block.
// CheckPreamble needs the counts, names, codes and keys in place, while CheckValue and
// CheckClosingLine judge one piece of text at a time. RefuseRepeatedName stands apart, as it
// touches no list and ends the run.
constexpr int kStandardCodes = 90;

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// `month` must be 1 to 12, as it indexes the table; CheckPreamble tests that first. February 2000
// gives 29, February 1900 gives 28.
int DaysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Cuts blanks only, not tabs. "      foF2" has its first other character at 6 and its last at 9,
// so 4 characters remain. The result points into `text` and is valid only as long as that is.
std::string_view TrimBlanks(std::string_view text) {
  std::string_view::size_type first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The standard code of a name, as the file writes it but for its blanks;
// -1 for a name the standard table does not have.
int StandardCode(std::string_view name) {
  for (int code = 0; code < kStandardCodes; ++code) {
    // Case counts here, and placeholders such as "unknown-12" match like other names.
    if (StandardIIWGName(static_cast<std::int16_t>(code)).CStr() == name) return code;
  }
  return -1;
}

}  // namespace

void BlockChecks::Warn(std::int32_t line, std::string text) {
  warnings_.push_back({line, std::move(text)});
}

void BlockChecks::CheckPreamble(const FromIIWG& block) {
  std::int32_t sum = 0;
  for (int d = 1; d <= block.dayCount; ++d)
    sum += block.dayKeyCounts[d];
  if (block.KeyTotal() != sum) {
    Warn(block.CountsLine(), "key total " + std::to_string(block.KeyTotal()) +
                                 " differs from the sum of the day counts, " + std::to_string(sum));
  }
  int month = block.month;
  // A month out of range is reported alone, because DaysInMonth would read outside its table. Of
  // the day count only an excess is reported; a block with fewer days than its month passes.
  if (month < 1 || month > 12) {
    Warn(block.CountsLine(), "month " + std::to_string(month) + " is outside 1 to 12");
  } else if (block.dayCount > DaysInMonth(month, block.year)) {
    Warn(block.CountsLine(), std::to_string(block.dayCount) + " days do not fit month " +
                                 std::to_string(month) + " of " + std::to_string(block.year));
  }
  for (std::int16_t i = 0; i < block.characteristicCount; ++i) {
    std::string_view name = TrimBlanks(block.names[i].CStr());
    int code = StandardCode(name);
    // A name outside the standard table gives -1 and passes with whatever code it has.
    if (code >= 0 && code != block.codes[i]) {
      Warn(block.CodeLine(i), "code " + std::to_string(block.codes[i]) + " of " +
                                  std::string(name) + " differs from the standard code " +
                                  std::to_string(code));
    }
  }
  // Runs on over all days, as KeyLine is given a key's place in the whole block, whereas `first`
  // and `previous` start afresh: a day may begin at 0 after one that ended at 20000.
  std::int32_t field = 0;
  for (int d = 1; d <= block.dayCount; ++d) {
    bool first = true;
    std::int32_t previous = 0;
    bool reported = false;
    for (ListIterator<std::int32_t> k(block.dayKeys[d]); k.IsValid(); k.Next(), ++field) {
      // Equal neighbours count as not ascending. After a day's one warning the loop still goes on,
      // so that `field` stays right for the days that follow.
      if (!first && !reported && k.Current() <= previous) {
        Warn(block.KeyLine(field), "keys of day " + std::to_string(d) + " are not ascending");
        reported = true;
      }
      first = false;
      previous = k.Current();
    }
  }
}

void BlockChecks::CheckValue(const char* field, std::int32_t line) {
  if (ParseValueField(field).sound) return;
  std::string text = "value field \"";
  for (int i = 0; i < kValueWidth; ++i) {
    // As a signed char, a byte above 0x7F would be negative and be masked as a control character;
    // unsigned, it is shown as it stands.
    auto c = static_cast<unsigned char>(field[i]);
    text += c < 0x20 || c == 0x7F ? '?' : field[i];
  }
  Warn(line, text + "\" is neither five blanks nor digits plus letters");
}

void BlockChecks::CheckClosingLine(std::string_view text, std::int32_t line) {
  // Its statistics are value fields: a line that stops inside one has lost
  // the field's end, and reads as another value.
  if (text.size() % kValueWidth != 0) Warn(line, "statistics line ends inside a field");
}

std::vector<BlockWarning> BlockChecks::Take() {
  std::vector<BlockWarning> warnings = std::move(warnings_);
  // A moved-from vector has no promised content, so it is emptied explicitly before the next block
  // adds to it.
  warnings_.clear();
  // Stable, so that warnings of the same line, such as key total and month, keep the order in
  // which they were found.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const BlockWarning& a, const BlockWarning& b) { return a.line < b.line; });
  return warnings;
}

std::string WarningLine(std::string_view file, const BlockWarning& warning) {
  std::string line(file);
  line += ':' + std::to_string(warning.line) + ": warning: " + warning.text;
  return line;
}

void RefuseRepeatedName(const FromIIWG& block, std::int16_t index) {
  for (std::int16_t i = 0; i < index; ++i) {
    if (block.names[i] == block.names[index]) {
      Raise(Exception("characteristic name", "repeated", "ReadValues"));
    }
  }
}
