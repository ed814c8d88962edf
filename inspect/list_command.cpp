// SPDX-License-Identifier: MIT
// iiwg list: one row per block, for people (an aligned table), as TSV or as
// JSON. Rows are written as the blocks are read, so the table's columns have
// fixed widths (longer texts push the row on) but for the file names, whose
// width is known from the command line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/exception.h"
#include "iiwg/station_database.h"
#include "iiwg/value_field.h"
#include "inspect/commands.h"
#include "inspect/file_scan.h"
#include "inspect/text_escape.h"
#include "inspect/usage.h"

namespace {

// The enumerators index the rows of kOptions, as given[kCatalogue] does in RunList, so the two
// must keep the same order.
enum Row : std::size_t { kHelp = kHelpRow, kVersion = kVersionRow, kTsv, kJson, kCatalogue };
constexpr OptionSpec kOptions[] = {
    kHelpOption, kVersionOption, {0, "tsv", false}, {0, "json", false}, {0, "catalogue", true}};

using Format = TableFormat;

// Where a block's coordinates come from.
constexpr const char* kFromFile = "file";
constexpr const char* kFromCatalogue = "catalogue";
constexpr const char* kUnknown = "unknown";

// Shared by the heading and the rows, which keeps them aligned.
constexpr int kStationWidth = 20;

// One block's row, in the terms of every format.
struct BlockRow {
  std::string file;
  std::int32_t line = 0;
  std::string station;
  std::string code;
  double latitude = -1.0;
  double longitude = -1.0;
  // Must point to one of the three constants above: Coordinate and WriteTableRow compare the
  // pointer, not the text, so an equal string from elsewhere would not match.
  const char* coordinates = kFromFile;
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t days = 0;
  std::vector<std::pair<std::int32_t, std::string>> characteristics;
  std::int32_t keys = 0;
  std::int64_t values = 0;
  std::int64_t present = 0;
  std::int64_t withNumber = 0;  // of those present, the ones with digits
};

std::string Printed(const char* format, double value) {
  // Large enough for the longest finite double in "%.1f", which has 309 digits before the point.
  // Longer text would be cut, not overrun the buffer.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The coordinate as the station line writes it; empty when unknown or not a
// number JSON could hold.
std::string Coordinate(const BlockRow& row, double value) {
  // The empty string is the signal for "no coordinate": the table turns it into "-", TSV leaves
  // the field empty and JSON writes null.
  if (row.coordinates == kUnknown || !std::isfinite(value)) return {};
  return Printed("%.1f", value);
}

class Lister : public BlockVisitor {
 public:
  // The station database and the output are kept as references, so both must outlive the lister.
  Lister(Format format, const StationDatabase& stations, std::size_t fileWidth, StandardOutput& out)
      : format_(format),
        stations_(stations),
        fileWidth_(fileWidth),
        output_(out),
        out_(out.Text()) {}

  void Start(const char* file) { row_.file = file; }

  void Header() {
    if (format_ == Format::kTable) {
      Pad("FILE", fileWidth_, false);
      out_ += "    LINE  ";
      Pad("STATION", kStationWidth, false);
      out_ +=
          "  CODE       LAT      LON  YEAR  MONTH  DAYS  CHARS    KEYS  PRESENT  WITH NUMBER  "
          "CHARACTERISTICS\n";
    } else if (format_ == Format::kTsv) {
      out_ +=
          "file\tline\tstation\tstation_code\tlatitude\tlongitude\tcoordinates\tyear\tmonth\tdays\t"
          "characteristics\tursi_codes\tnames\tkeys\tpresent\twith_number\n";
    } else {
      out_ += "[";
    }
  }

  void Footer() {
    // With no rows the array closes on the line of its "[", as "[]". Otherwise the last object has
    // no line end yet, so one is written first.
    if (format_ == Format::kJson) out_ += rows_ == 0 ? "]\n" : "\n]\n";
  }

  // Every characteristic is wanted, since the shares count the fields of all of them.
  bool WantsValues(const BlockScanner&, std::int16_t) override { return true; }

  void Value(const BlockScanner&, std::int16_t, std::int16_t, std::int32_t, const char* field,
             std::int32_t) override {
    // Blank fields count here too, as this is the divisor of both shares. "036UF" also counts as
    // present and with a number, "   U " as present only, and "     " as neither.
    ++row_.values;
    row_.present += !IsBlankField(field);
    row_.withNumber += ParseValueField(field).hasNumber;
  }

  void BlockRead(const BlockScanner& block) override {
    row_.line = block.StationLine();
    // Leading blanks of the station name are kept; the code loses those at both ends.
    row_.station = TrimTrailingBlanks(block.stationName.CStr());
    row_.code = TrimBlanks(block.stationCode.CStr());
    row_.latitude = block.latitude;
    row_.longitude = block.longitude;
    row_.coordinates = kFromFile;
    // Both at exactly -1.0 means the file gives no position. If only one is -1.0, the file's pair
    // is kept and the catalogue is not asked.
    if (block.latitude == -1.0 && block.longitude == -1.0) {
      StationDatabase::Coordinates found;
      bool listed = stations_.FindCoordinates(block.stationName, found).found;
      // For an unlisted station kUnknown makes Coordinate return an empty text, so whatever
      // `found` holds is not printed.
      row_.coordinates = listed ? kFromCatalogue : kUnknown;
      row_.latitude = found.latitude;
      row_.longitude = found.longitude;
    }
    row_.year = block.year;
    row_.month = block.month;
    row_.days = block.dayCount;
    row_.characteristics.clear();
    for (int i = 0; i < block.characteristicCount; ++i) {
      row_.characteristics.emplace_back(block.codes[i],
                                        std::string(TrimBlanks(block.names[i].CStr())));
    }
    row_.keys = block.KeyCount();
    if (format_ == Format::kTable) {
      WriteTableRow();
    } else if (format_ == Format::kTsv) {
      WriteTsvRow();
    } else {
      WriteJsonRow();
    }
    // Counted after the row is written, because WriteJsonRow takes rows_ == 0 to mean that no
    // comma is needed. The count runs on across files, which all share one array.
    ++rows_;
    row_.values = 0;
    row_.present = 0;
    row_.withNumber = 0;
    output_.FlushIfFull();
  }

 private:
  void Pad(std::string_view text, std::size_t width, bool right) {
    // Text wider than the column is written whole and gets no fill; the test also keeps the
    // unsigned subtraction from wrapping. Width is counted in bytes.
    std::size_t fill = text.size() < width ? width - text.size() : 0;
    if (right) out_.append(fill, ' ');
    out_ += text;
    if (!right) out_.append(fill, ' ');
  }

  void WriteTableRow() {
    Pad(row_.file, fileWidth_, false);
    out_ += "  ";
    Pad(std::to_string(row_.line), 6, true);
    out_ += "  ";
    Pad(row_.station, kStationWidth, false);
    out_ += "  ";
    Pad(row_.code, 5, false);
    // The star marks a position from the catalogue. The blank in its place otherwise keeps the
    // digits aligned: "48.1*" and "48.1 " are both padded from 5 characters to 7.
    const char* mark = row_.coordinates == kFromCatalogue ? "*" : " ";
    std::string latitude = Coordinate(row_, row_.latitude);
    std::string longitude = Coordinate(row_, row_.longitude);
    out_ += "  ";
    Pad(latitude.empty() ? "-" : latitude + mark, 7, true);
    out_ += "  ";
    Pad(longitude.empty() ? "-" : longitude + mark, 7, true);
    out_ += "  ";
    Pad(std::to_string(row_.year), 4, true);
    out_ += "  ";
    Pad(std::to_string(row_.month), 5, true);
    out_ += "  ";
    Pad(std::to_string(row_.days), 4, true);
    out_ += "  ";
    Pad(std::to_string(row_.characteristics.size()), 5, true);
    out_ += "  ";
    Pad(std::to_string(row_.keys), 6, true);
    out_ += "  ";
    // Share divides by the number of fields, so a block without any shows "-". With 5 of 8 fields
    // present the column reads 62.5%.
    Pad(row_.values == 0 ? "-" : Printed("%.1f%%", Share(row_.present) * 100), 7, true);
    out_ += "  ";
    Pad(row_.values == 0 ? "-" : Printed("%.1f%%", Share(row_.withNumber) * 100), 11, true);
    std::string names;
    for (const auto& [code, name] : row_.characteristics)
      names += (names.empty() ? "" : ", ") + std::to_string(code) + " " + name;
    if (!names.empty()) {
      out_ += "  ";
      AppendTsvField(out_, names);
    }
    out_ += '\n';
  }

  // The fields must follow the order of the column names in Header. `field` ends each with a tab,
  // so the last column is appended directly.
  void WriteTsvRow() {
    auto field = [&](std::string_view text) {
      AppendTsvField(out_, text);
      out_ += '\t';
    };
    field(row_.file);
    field(std::to_string(row_.line));
    field(row_.station);
    field(row_.code);
    field(Coordinate(row_, row_.latitude));
    field(Coordinate(row_, row_.longitude));
    field(row_.coordinates);
    field(std::to_string(row_.year));
    field(std::to_string(row_.month));
    field(std::to_string(row_.days));
    field(std::to_string(row_.characteristics.size()));
    std::string codes, names;
    for (const auto& [code, name] : row_.characteristics) {
      codes += (codes.empty() ? "" : ",") + std::to_string(code);
      names += (names.empty() ? "" : ",") + name;
    }
    field(codes);
    field(names);
    field(std::to_string(row_.keys));
    // A fraction here, not the table's percentage: 5 of 8 gives 0.6250.
    field(row_.values == 0 ? "" : Printed("%.4f", Share(row_.present)));
    out_ += row_.values == 0 ? "" : Printed("%.4f", Share(row_.withNumber));
    out_ += '\n';
  }

  void WriteJsonRow() {
    out_ += rows_ == 0 ? "\n" : ",\n";
    // Writes the comma before the member, so it can serve only after "file", which opens the
    // object. The value goes in unquoted and must already be a JSON number; an empty one becomes
    // null.
    auto number = [&](const char* name, const std::string& value) {
      out_ += ", \"";
      out_ += name;
      out_ += "\": ";
      out_ += value.empty() ? "null" : value;
    };
    out_ += "{\"file\": ";
    AppendJsonString(out_, row_.file);
    number("line", std::to_string(row_.line));
    out_ += ", \"station\": ";
    AppendJsonString(out_, row_.station);
    out_ += ", \"station_code\": ";
    AppendJsonString(out_, row_.code);
    number("latitude", Coordinate(row_, row_.latitude));
    number("longitude", Coordinate(row_, row_.longitude));
    out_ += ", \"coordinates\": ";
    AppendJsonString(out_, row_.coordinates);
    number("year", std::to_string(row_.year));
    number("month", std::to_string(row_.month));
    number("days", std::to_string(row_.days));
    out_ += ", \"characteristics\": [";
    bool first = true;
    for (const auto& [code, name] : row_.characteristics) {
      out_ += first ? "" : ", ";
      first = false;
      out_ += "{\"ursi_code\": " + std::to_string(code) + ", \"name\": ";
      AppendJsonString(out_, name);
      out_ += "}";
    }
    out_ += "]";
    number("keys", std::to_string(row_.keys));
    number("present", row_.values == 0 ? std::string() : Printed("%.4f", Share(row_.present)));
    number("with_number",
           row_.values == 0 ? std::string() : Printed("%.4f", Share(row_.withNumber)));
    out_ += "}";
  }

  // `count` of the row's value fields, as a fraction.
  double Share(std::int64_t count) const {
    // The row must have at least one value field, which the callers test. Without the casts, 5 of
    // 8 would divide to 0 as integers.
    return static_cast<double>(count) / static_cast<double>(row_.values);
  }

  Format format_;
  const StationDatabase& stations_;
  std::size_t fileWidth_;
  StandardOutput& output_;
  std::string& out_;  // its text
  BlockRow row_;
  std::int64_t rows_ = 0;
};

}  // namespace

int RunList(std::string_view program, std::span<const char* const> args, StandardOutput& out) {
  int status = 0;
  std::optional<CommandLine> line = ParseCommandLine(program, args, kOptions, out, status);
  if (!line) return status;
  const ParsedOptions& options = line->options;
  std::optional<Format> format = ChooseTableFormat(program, options, kTsv, kJson);
  if (!format) return 1;
  std::unique_ptr<StationDatabase> stations =
      options.Has(kCatalogue) ? std::make_unique<StationDatabase>(options.given[kCatalogue]->value)
                              : std::make_unique<StationDatabase>();
  // A catalogue the user names must be there before anything is listed.
  if (options.Has(kCatalogue)) stations->CheckCatalogue();
  // Starts at the length of "FILE", so the heading fits even when all names are shorter. Names of
  // 1 and 9 characters give a width of 9.
  std::size_t fileWidth = 4;
  for (const char* file : line->files)
    fileWidth = std::max(fileWidth, std::strlen(file));
  Lister lister(*format, *stations, fileWidth, out);
  lister.Header();
  for (const char* file : line->files) {
    lister.Start(file);
    // A file that fails sets the exit status but does not stop the loop, and the rows of its
    // blocks read before the failure stay in the list.
    if (!ScanFile(file, lister).ok) status = 1;
    out.Flush();
  }
  // Written after failed files as well, so the JSON array is still closed.
  lister.Footer();
  out.Flush();
  return status;
}
