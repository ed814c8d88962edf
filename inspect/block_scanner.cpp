#include "inspect/block_scanner.h"

#include <algorithm>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

#include "foundation/exception.h"
#include "foundation/line_reader.h"
#include "foundation/string.h"
#include "iiwg/digits.h"
#include "iiwg/iiwg_format.h"

namespace {

// Hands on the lines of another stream one at a time, as LineReader reads
// them there, and keeps a copy. It never takes a line from its source before
// the reader asks for it, so the source's line count stays right for error
// reports.
class CopyingBuf : public std::streambuf {
 public:
  CopyingBuf(std::istream& source, std::string& copy)
      : source_(source), lines_(source), copy_(copy) {}

 protected:
  int_type underflow() override {
    if (!source_.good()) return traits_type::eof();
    std::string_view line = lines_.Read();
    if (source_.fail()) return traits_type::eof();
    std::size_t start = copy_.size();
    copy_.append(line);
    if (!source_.eof()) copy_ += '\n';  // a last line cut off stays so
    setg(copy_.data() + start, copy_.data() + start, copy_.data() + copy_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::istream& source_;
  LineReader lines_;
  std::string& copy_;
};

constexpr int kCodesPerLine = kLineWidth / kCodeWidth;
constexpr int kNamesPerLine = kLineWidth / kNameWidth;
constexpr int kKeysPerLine = kLineWidth / kKeyWidth;

// The line before the last of `text`, lines ending with '\n'; the last one
// may lack it.
std::string_view LineBeforeLast(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::string_view::size_type last = text.rfind('\n');
  if (last == std::string_view::npos) return {};
  std::string_view::size_type before =
      last == 0 ? std::string_view::npos : text.rfind('\n', last - 1);
  std::string_view::size_type start = before == std::string_view::npos ? 0 : before + 1;
  return text.substr(start, last - start);
}

}  // namespace

BlockScanner::BlockScanner(const TextInputFile& file, BlockVisitor& visitor)
    : file_(file), visitor_(visitor) {}

bool BlockScanner::Next(TextInputFile& in) {
  in >> static_cast<FromIIWG&>(*this);
  // Reported as the splitting engine reports it.
  if (in.fail() && BlockStarted()) Raise(Exception("input ends", "inside a block", "ReadBlock"));
  if (in.fail()) return false;
  visitor_.BlockRead(*this);
  return true;
}

std::istream& BlockScanner::ReadHeader(std::istream& in) {
  header_.clear();
  CopyingBuf copying(in, header_);
  std::istream copy(&copying);
  FromIIWG::ReadHeader(copy);
  in.setstate(copy.rdstate());
  if (copy.fail()) return in;
  // The station line, the counts line and the continuation line were the
  // last three lines taken.
  stationLine_ = file_.LineNumber() - 2;
  std::string_view counts = LineBeforeLast(header_);
  // Read as the reader reads a line: up to its first NUL. The reader has
  // made sure that it reaches column 120.
  counts = counts.substr(0, counts.find('\0'));
  keyTotal_ = ParseInteger(counts.data() + kKeyTotalColumns.first - 1, Width(kKeyTotalColumns));
  return in;
}

std::istream& BlockScanner::ReadCharacteristics(std::istream& in) {
  FromIIWG::ReadCharacteristics(in);
  lastCodeLine_ = file_.LineNumber();
  return in;
}

std::istream& BlockScanner::ReadKeys(std::istream& in) {
  FromIIWG::ReadKeys(in);
  lastKeyLine_ = file_.LineNumber();
  return in;
}

std::int32_t BlockScanner::NameLine(std::int16_t index) const {
  // The name lines, then as many unit lines, then the code lines.
  int nameLines = (characteristicCount + kNamesPerLine - 1) / kNamesPerLine;
  return CodeLine(0) - 2 * nameLines + index / kNamesPerLine;
}

std::int32_t BlockScanner::CodeLine(std::int16_t index) const {
  int codeLines = (characteristicCount + kCodesPerLine - 1) / kCodesPerLine;
  return lastCodeLine_ - codeLines + 1 + index / kCodesPerLine;
}

std::int32_t BlockScanner::KeyCount() const {
  std::int32_t keys = 0;
  for (int d = 1; d <= dayCount; ++d)
    keys += std::max<std::int16_t>(dayKeyCounts[d], 0);
  return keys;
}

std::int32_t BlockScanner::KeyLine(std::int32_t field) const {
  std::int32_t keyLines = (KeyCount() + kKeysPerLine - 1) / kKeysPerLine;
  return lastKeyLine_ - keyLines + 1 + field / kKeysPerLine;
}

std::istream& BlockScanner::ReadValues(std::istream& in, std::int16_t index) {
  if (!visitor_.WantsValues(*this, index)) return ReadCharacteristicValues(in, index, false);
  // The fields are taken and checked as the reader takes those it stores:
  // packed from column 1, a new line for the first one and for each one
  // past column 120.
  LineReader lines(in);
  std::string_view line;
  std::int32_t lineNumber = 0;
  int column = kLineWidth;
  for (int d = 1; d <= dayCount; ++d) {
    for (ListIterator<std::int32_t> k(dayKeys[d]); k.IsValid(); k.Next()) {
      if (column >= kLineWidth) {
        line = lines.Read();
        lineNumber = file_.LineNumber();
        column = 1;
      }
      auto first = static_cast<std::uint16_t>(column);
      String::CheckSubString(static_cast<std::uint16_t>(line.size()), first,
                             static_cast<std::uint16_t>(first + kValueWidth - 1));
      visitor_.Value(*this, index, static_cast<std::int16_t>(d), k.Current(),
                     line.data() + first - 1, lineNumber);
      column += kValueWidth;
    }
  }
  for (int i = 0; i < kClosingLines; ++i)
    visitor_.ClosingLine(*this, index, i, lines.Read());
  return in;
}
