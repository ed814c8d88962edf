// iiwg check: reads every block as the splitter does and warns about what
// the reader lets pass but a user would want to know: counts that disagree,
// keys out of order, days that do not fit the month, a repeated name, codes
// that differ from the standard table and value fields of the wrong form.
#include <algorithm>
#include <string>
#include <vector>

#include "iiwg/characteristic_table.h"
#include "iiwg/iiwg_format.h"
#include "inspect/commands.h"
#include "inspect/file_scan.h"
#include "inspect/text_escape.h"
#include "inspect/usage.h"
#include "inspect/value_field.h"

namespace {

enum Row : std::size_t { kHelp = kHelpRow, kVersion = kVersionRow, kStrict };
constexpr OptionSpec kOptions[] = {kHelpOption, kVersionOption, {0, "strict", false}};

constexpr int kStandardCodes = 90;

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The standard code of a name, as the file writes it but for its blanks;
// -1 for a name the standard table does not have.
int StandardCode(std::string_view name) {
  for (int code = 0; code < kStandardCodes; ++code) {
    if (StandardIIWGName(static_cast<std::int16_t>(code)).CStr() == name) return code;
  }
  return -1;
}

std::string Plural(std::int64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

class Checker : public BlockVisitor {
 public:
  explicit Checker(StandardOutput& out) : output_(out), out_(out.Text()) {}

  void Start(const char* file) {
    file_ = file;
    warnings_ = 0;
  }
  std::int64_t Warnings() const { return warnings_; }

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    if (index == 0) CheckPreamble(block);
    return true;
  }

  void Value(const BlockScanner&, std::int16_t, std::int16_t, std::int32_t, const char* field,
             std::int32_t line) override {
    if (ParseValueField(field).sound) return;
    std::string text = "value field \"";
    for (int i = 0; i < kValueWidth; ++i) {
      auto c = static_cast<unsigned char>(field[i]);
      text += c < 0x20 || c == 0x7F ? '?' : field[i];
    }
    Warn(line, text + "\" is neither five blanks nor digits plus letters");
  }

  void BlockRead(const BlockScanner& block) override {
    CheckPreamble(block);
    WritePending();
    preambleChecked_ = false;
  }

  // The warnings of a block are written in the order of their lines, also
  // when a damaged block ends the file.
  void WritePending() {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, text] : pending_) {
      out_ += file_;
      out_ += ':' + std::to_string(line) + ": warning: " + text + '\n';
    }
    warnings_ += static_cast<std::int64_t>(pending_.size());
    pending_.clear();
    output_.FlushIfFull();
    preambleChecked_ = false;
  }

 private:
  void Warn(std::int32_t line, std::string text) { pending_.emplace_back(line, std::move(text)); }

  void CheckPreamble(const BlockScanner& block) {
    if (preambleChecked_) return;
    preambleChecked_ = true;
    std::int32_t sum = 0;
    for (int d = 1; d <= block.dayCount; ++d)
      sum += block.dayKeyCounts[d];
    if (block.KeyTotal() != sum) {
      Warn(block.CountsLine(), "key total " + std::to_string(block.KeyTotal()) +
                                   " differs from the sum of the day counts, " +
                                   std::to_string(sum));
    }
    int month = block.month;
    if (month < 1 || month > 12) {
      Warn(block.CountsLine(), "month " + std::to_string(month) + " is outside 1 to 12");
    } else if (block.dayCount > DaysInMonth(month, block.year)) {
      Warn(block.CountsLine(), std::to_string(block.dayCount) + " days do not fit month " +
                                   std::to_string(month) + " of " + std::to_string(block.year));
    }
    for (std::int16_t i = 0; i < block.characteristicCount; ++i) {
      // The splitter cannot split two characteristics of one name at once.
      for (std::int16_t j = 0; j < i; ++j) {
        if (block.names[j] == block.names[i]) {
          Warn(block.NameLine(i),
               "name " + std::string(TrimBlanks(block.names[i].CStr())) + " is repeated");
          break;
        }
      }
      std::string_view name = TrimBlanks(block.names[i].CStr());
      int code = StandardCode(name);
      if (code >= 0 && code != block.codes[i]) {
        Warn(block.CodeLine(i), "code " + std::to_string(block.codes[i]) + " of " +
                                    std::string(name) + " differs from the standard code " +
                                    std::to_string(code));
      }
    }
    std::int32_t field = 0;
    for (int d = 1; d <= block.dayCount; ++d) {
      bool first = true;
      std::int32_t previous = 0;
      bool reported = false;
      for (ListIterator<std::int32_t> k(block.dayKeys[d]); k.IsValid(); k.Next(), ++field) {
        if (!first && !reported && k.Current() <= previous) {
          Warn(block.KeyLine(field), "keys of day " + std::to_string(d) + " are not ascending");
          reported = true;
        }
        first = false;
        previous = k.Current();
      }
    }
  }

  StandardOutput& output_;
  std::string& out_;  // its text
  const char* file_ = "";
  std::vector<std::pair<std::int32_t, std::string>> pending_;
  bool preambleChecked_ = false;
  std::int64_t warnings_ = 0;
};

}  // namespace

int RunCheck(std::string_view program, std::span<const char* const> args, StandardOutput& out) {
  int status = 0;
  std::optional<CommandLine> line = ParseCommandLine(program, args, kOptions, out, status);
  if (!line) return status;
  bool strict = line->options.Has(kStrict);
  Checker checker(out);
  for (const char* file : line->files) {
    checker.Start(file);
    ScanResult result = ScanFile(file, checker);
    checker.WritePending();
    std::string summary = std::string(file) + ": ";
    if (!result.ok) {
      summary += "failed after " + Plural(result.blocks, "block");
      status = 1;
    } else {
      summary += Plural(result.blocks, "block") + ", ";
      summary += checker.Warnings() == 0 ? "ok" : Plural(checker.Warnings(), "warning");
      if (strict && checker.Warnings() != 0) status = 1;
    }
    out.Text() += summary + '\n';
    out.Flush();
  }
  return status;
}
