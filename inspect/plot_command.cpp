// iiwg plot: one SVG map per selected characteristic and month, named as the
// splitter names its output files, plus ".svg".
#include <memory>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "inspect/commands.h"
#include "inspect/file_scan.h"
#include "inspect/svg_map.h"
#include "inspect/text_escape.h"
#include "inspect/usage.h"
#include "strip/output_committer.h"
#include "strip/output_name.h"
#include "strip/selection.h"

namespace {

enum Row : std::size_t { kHelp = kHelpRow, kVersion = kVersionRow, kCodes, kMonths, kOutput };
constexpr OptionSpec kOptions[] = {kHelpOption,
                                   kVersionOption,
                                   {'c', "codes", true},
                                   {'m', "months", true},
                                   {'o', "output", true}};

class Plotter : public BlockVisitor {
 public:
  Plotter(List<std::int16_t> codes, List<std::int16_t> months, OutputNaming naming)
      : codes_(codes), months_(months), naming_(std::move(naming)) {}

  void Start(const char* file) {
    baseName_ = StripExtension(String(file));
    maps_.clear();
  }

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    current_ = nullptr;
    if (!Selects(codes_, block.codes[index])) return false;
    if (!Selects(months_, static_cast<std::int16_t>(block.month))) return true;
    MapData& map = maps_.emplace_back();
    map.station = TrimTrailingBlanks(block.stationName.CStr());
    map.year = block.year;
    map.month = block.month;
    map.characteristic = TrimBlanks(block.names[index].CStr());
    map.code = block.codes[index];
    map.units = TrimBlanks(block.units[index].CStr());
    map.dayCount = block.dayCount;
    map.cells.reserve(static_cast<std::size_t>(block.KeyCount()));
    current_ = &map;
    return true;
  }

  void Value(const BlockScanner&, std::int16_t, std::int16_t day, std::int32_t key,
             const char* field, std::int32_t) override {
    if (current_ == nullptr) return;
    MapCell& cell = current_->cells.emplace_back();
    cell.day = day;
    cell.key = key;
    std::copy(field, field + kValueWidth, cell.field.begin());
  }

  void BlockRead(const BlockScanner& block) override {
    for (const MapData& map : maps_)
      Write(map, block.year, block.month);
    maps_.clear();
  }

 private:
  void Write(const MapData& map, std::int16_t year, std::uint16_t month) {
    std::string name =
        OutputFileName(naming_, baseName_, year, month, static_cast<std::int16_t>(map.code)) +
        ".svg";
    std::string svg = RenderSvgMap(map);
    // Line ends as the SVG has them: LF alone.
    TextOutputFile file(name, -1, std::make_unique<TextOutputBuf>(-1, 1 << 16, false));
    IoError error = file.OpenError();
    if (!error) {
      file.write(svg.data(), static_cast<std::streamsize>(svg.size()));
      error = file.Commit();
    }
    if (error) FailOutputFile(name, error);
  }

  List<std::int16_t> codes_;
  List<std::int16_t> months_;
  OutputNaming naming_;
  String baseName_;
  std::vector<MapData> maps_;
  MapData* current_ = nullptr;  // the map of the characteristic being read, if any
};

}  // namespace

int RunPlot(std::string_view program, std::span<const char* const> args, StandardOutput& out) {
  int status = 0;
  std::optional<CommandLine> line = ParseCommandLine(program, args, kOptions, out, status);
  if (!line) return status;
  const ParsedOptions& options = line->options;
  if (!options.Has(kCodes)) {
    ReportUsageError(program, "plot needs option \"-c\".");
    return 1;
  }
  OutputNaming naming;
  if (options.Has(kOutput)) naming.directory = options.given[kOutput]->value;
  Plotter plotter(Selection(options.given[kCodes], ParseCharacteristicList),
                  Selection(options.given[kMonths], ParseStringToList), naming);
  for (const char* file : line->files) {
    plotter.Start(file);
    if (!ScanFile(file, plotter).ok) status = 1;
  }
  return status;
}
