// SPDX-License-Identifier: MIT
// iiwg check: reads every block as the splitter does, refuses what the split
// refuses, and warns about what the reader lets pass but a user would want
// to know (iiwg/block_checks.h).
#include <cstdint>
#include <string>

#include "iiwg/block_checks.h"
#include "iiwg/to_iiwg.h"
#include "inspect/commands.h"
#include "inspect/file_scan.h"
#include "inspect/usage.h"

namespace {

enum Row : std::size_t { kHelp = kHelpRow, kVersion = kVersionRow, kStrict };
constexpr OptionSpec kOptions[] = {kHelpOption, kVersionOption, {0, "strict", false}};

std::string Plural(std::int64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Refuses what the split refuses, and writes the warnings of the checks
// block by block.
class Checker : public BlockVisitor {
 public:
  explicit Checker(StandardOutput& out) : output_(out), out_(out.Text()) {}

  void Start(const char* file) {
    file_ = file;
    warnings_ = 0;
  }
  std::int64_t Warnings() const { return warnings_; }
  BlockChecks& Checks() { return checks_; }

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    RefuseRepeatedName(block, index);
    return true;
  }

  void Value(const BlockScanner&, std::int16_t, std::int16_t, std::int32_t, const char*,
             std::int32_t) override {}

  void BlockRead(const BlockScanner& block) override {
    // The split would then write the block, and the writer refuse it.
    if (block.characteristicCount > 0) WrittenKeyTotal(block);
    WritePending();
  }

  // The warnings of a block are written in the order of their lines, also
  // when a damaged block ends the file.
  void WritePending() {
    for (const BlockWarning& warning : checks_.Take()) {
      out_ += WarningLine(file_, warning);
      out_ += '\n';
      ++warnings_;
    }
    output_.FlushIfFull();
  }

 private:
  StandardOutput& output_;
  std::string& out_;  // its text
  const char* file_ = "";
  BlockChecks checks_;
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
    ScanResult result = ScanFile(file, checker, &checker.Checks());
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
