// iiwg plot: one SVG map per selected characteristic and month, named as the
// splitter names its output files, plus ".svg", and through a run of its
// own: the directories a name needs are made, and a picture that replaces
// another of the same run is reported as the splitter reports a file.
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
#include "strip/split_run.h"

namespace {

enum Row : std::size_t {
  kHelp = kHelpRow,
  kVersion = kVersionRow,
  kCodes,
  kMonths,
  kOutput,
  kFullNames,
  kWithYear,
  kNames,
  kNoCurve
};
constexpr OptionSpec kOptions[] = {
    kHelpOption,           kVersionOption,           {'c', "codes", true},    {'m', "months", true},
    {'o', "output", true}, {0, "full-names", false}, {0, "with-year", false}, {0, "names", true},
    {0, "no-curve", false}};

class Plotter : public BlockVisitor {
 public:
  Plotter(List<std::int16_t> codes, List<std::int16_t> months, bool curve, SplitRun& run)
      : codes_(codes), months_(months), curve_(curve), run_(run) {}

  void Start(const char* file) {
    baseName_ = InputBaseName(file);
    pictures_.clear();
  }

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    current_ = nullptr;
    if (!Selects(codes_, block.codes[index])) return false;
    if (!Selects(months_, static_cast<std::int16_t>(block.month))) return true;
    Picture& picture = pictures_.emplace_back();
    NameFields fields;
    fields.stationCode = {block.stationCode.CStr(), block.stationCode.Length()};
    fields.stationName = {block.stationName.CStr(), block.stationName.Length()};
    fields.characteristic = {block.names[index].CStr(), block.names[index].Length()};
    fields.year = block.year;
    fields.month = block.month;
    fields.code = block.codes[index];
    picture.path = OutputFileName(run_.Options().naming, baseName_, fields);
    picture.path.name += ".svg";
    MapData& map = picture.map;
    map.station = TrimTrailingBlanks(block.stationName.CStr());
    map.year = block.year;
    map.month = block.month;
    map.characteristic = TrimBlanks(block.names[index].CStr());
    map.code = block.codes[index];
    map.units = TrimBlanks(block.units[index].CStr());
    map.meridian = block.headerNumber;
    map.dayCount = block.dayCount;
    map.curve = curve_;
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

  void ClosingLine(const BlockScanner& block, std::int16_t, int which,
                   std::string_view text) override {
    if (current_ == nullptr || !curve_) return;
    if (which == 0) current_->statisticKeys = StatisticKeys(block);
    current_->closing[static_cast<std::size_t>(which)] = text;
  }

  void BlockRead(const BlockScanner&) override {
    for (const Picture& picture : pictures_)
      Write(picture);
    pictures_.clear();
  }

 private:
  struct Picture {
    MapData map;
    OutputPath path;
  };

  void Write(const Picture& picture) {
    const std::string& name = picture.path.name;
    std::string svg = RenderSvgMap(picture.map);
    // Line ends as the SVG has them: LF alone.
    auto file = std::make_unique<TextOutputFile>(
        name, -1, std::make_unique<TextOutputBuf>(-1, 1 << 16, false), picture.path.rootLength);
    IoError error = file->OpenError();
    if (!error) {
      file->write(svg.data(), static_cast<std::streamsize>(svg.size()));
      error = run_.NameOutput(std::move(file));
    }
    if (error) FailOutputFile(name, error);
  }

  List<std::int16_t> codes_;
  List<std::int16_t> months_;
  bool curve_;
  SplitRun& run_;
  String baseName_;
  std::vector<Picture> pictures_;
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
  SplitOptions split;
  if (options.Has(kNames)) {
    split.naming.names = TemplateValue(program, *options.given[kNames]);
    if (!split.naming.names) return 1;
  }
  if (options.Has(kOutput)) split.naming.directory = options.given[kOutput]->value;
  split.naming.fullNames = options.Has(kFullNames);
  split.naming.withYear = options.Has(kWithYear);
  SplitRun run(split);
  Plotter plotter(Selection(options.given[kCodes], ParseCharacteristicList),
                  Selection(options.given[kMonths], ParseStringToList), !options.Has(kNoCurve),
                  run);
  for (const char* file : line->files) {
    plotter.Start(file);
    if (!ScanFile(file, plotter).ok) status = 1;
  }
  run.ReportLastWord();
  return status;
}
