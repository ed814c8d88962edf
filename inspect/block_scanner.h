// BlockScanner: reads an IIWG file block by block with the splitter's reader,
// so that a file reads here exactly as it splits, and hands every value field
// to a visitor instead of a temporary file. It also keeps what the reader
// drops and the inspecting commands need: the counts line's key total and
// the input lines that hold the header, the codes and the keys.
#ifndef IIWGSTRIP_INSPECT_BLOCK_SCANNER_H_
#define IIWGSTRIP_INSPECT_BLOCK_SCANNER_H_

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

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
  // `file` is the stream the blocks are read from; `visitor` must outlive
  // the scanner.
  BlockScanner(const TextInputFile& file, BlockVisitor& visitor);

  // Reads the next block and tells the visitor: false at the end of the
  // input. A damaged block, or one cut off by the end of the input, ends the
  // run with the splitter's report, as Raise does.
  bool Next(TextInputFile& in);

  // Input lines of the block just read (or being read), counted from 1.
  std::int32_t StationLine() const { return stationLine_; }
  std::int32_t CountsLine() const { return stationLine_ + 1; }
  std::int32_t NameLine(std::int16_t index) const;
  std::int32_t CodeLine(std::int16_t index) const;
  // The key line of key number `field` of the block, counted from 0 across
  // its days.
  std::int32_t KeyLine(std::int32_t field) const;

  // The key total of the counts line, columns 17-20, which the reader skips.
  std::int32_t KeyTotal() const { return keyTotal_; }
  // The number of keys of days 1 to dayCount, as read.
  std::int32_t KeyCount() const;

  std::istream& ReadHeader(std::istream& in) override;
  std::istream& ReadCharacteristics(std::istream& in) override;
  std::istream& ReadKeys(std::istream& in) override;
  std::istream& ReadValues(std::istream& in, std::int16_t index) override;

 private:
  const TextInputFile& file_;
  BlockVisitor& visitor_;
  std::string header_;  // the lines ReadHeader took, as read
  std::int32_t stationLine_ = 0;
  std::int32_t keyTotal_ = 0;
  std::int32_t lastCodeLine_ = 0;
  std::int32_t lastKeyLine_ = 0;
};

#endif  // IIWGSTRIP_INSPECT_BLOCK_SCANNER_H_
