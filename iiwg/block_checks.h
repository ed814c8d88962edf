// SPDX-License-Identifier: MIT
// BlockChecks: what `iiwg check` warns about in a block, and `iiwgstrip
// --strict` refuses: what the reader lets pass but a user would want to
// know. A reader given the checks (FromIIWG::CheckWith) hands them each part
// of a block as it reads it; its owner takes the warnings once a block is
// read. Also the split's refusal of a repeated name, which check shares.
#ifndef IIWGSTRIP_IIWG_BLOCK_CHECKS_H_
#define IIWGSTRIP_IIWG_BLOCK_CHECKS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "iiwg/from_iiwg.h"

struct BlockWarning {
  std::int32_t line;  // of the input, counted from 1
  std::string text;
};

class BlockChecks {
 public:
  // The counts, the days, the codes and the keys, once the keys are read.
  void CheckPreamble(const FromIIWG& block);
  // One value field, the kValueWidth characters at `field`.
  void CheckValue(const char* field, std::int32_t line);
  // One of the closing lines of a characteristic, its statistics.
  void CheckClosingLine(std::string_view text, std::int32_t line);

  // The warnings found since the last call, in the order of their lines.
  std::vector<BlockWarning> Take();

 private:
  void Warn(std::int32_t line, std::string text);

  std::vector<BlockWarning> warnings_;
};

// A warning as both commands write it: "FILE:LINE: warning: TEXT".
std::string WarningLine(std::string_view file, const BlockWarning& warning);

// Ends the run with "characteristic name repeated in ReadValues." when an
// earlier characteristic of the block has the name of characteristic
// `index`: the split would put both into one file.
void RefuseRepeatedName(const FromIIWG& block, std::int16_t index);

#endif  // IIWGSTRIP_IIWG_BLOCK_CHECKS_H_
