// SPDX-License-Identifier: MIT
// BlockScanner: reads an IIWG file block by block with the splitter's reader,
// so that a file reads here exactly as it splits, and hands every value field
// to a visitor instead of a temporary file.
#ifndef IIWGSTRIP_INSPECT_BLOCK_SCANNER_H_
#define IIWGSTRIP_INSPECT_BLOCK_SCANNER_H_

#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

#include "iiwg/from_iiwg.h"
#include "iiwg/text_file.h"

class BlockScanner;

class BlockVisitor {
 public:
  virtual ~BlockVisitor() = default;
  // Whether the values of characteristic `index` are wanted. The lines of
  // the others are passed over unread, as the splitter passes over the
  // characteristics it does not select.
  virtual bool WantsValues(const BlockScanner& block, std::int16_t index) = 0;
  // One value field, the 5 characters at `field`, read from input line `line`.
  virtual void Value(const BlockScanner& block, std::int16_t index, std::int16_t day,
                     std::int32_t key, const char* field, std::int32_t line) = 0;
  // Closing line `which` (0 to 5) of a wanted characteristic, as read.
  virtual void ClosingLine(const BlockScanner& /*block*/, std::int16_t /*index*/, int /*which*/,
                           std::string_view /*text*/) {}
  // The whole block has been read.
  virtual void BlockRead(const BlockScanner& /*block*/) {}
};

class BlockScanner : public FromIIWG {
 public:
  // `visitor` must outlive the scanner.
  explicit BlockScanner(BlockVisitor& visitor);

  // Reads the next block and tells the visitor: false at the end of the
  // input. A damaged block, or one cut off by the end of the input, ends the
  // run with the splitter's report, as Raise does.
  bool Next(TextInputFile& in);

  std::istream& ReadValues(std::istream& in, std::int16_t index) override;

 private:
  BlockVisitor& visitor_;
};

// The keys the closing lines' fields go by, in their order: those of the
// block's first day with keys.
std::vector<std::int32_t> StatisticKeys(const BlockScanner& block);

#endif  // IIWGSTRIP_INSPECT_BLOCK_SCANNER_H_
