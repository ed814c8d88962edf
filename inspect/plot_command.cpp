// SPDX-License-Identifier: MIT
// iiwg plot: one SVG map per selected characteristic and month, named as the
// splitter names its output files, plus ".svg", and through a run of its
// own: the directories a name needs are made, and a picture that replaces
// another of the same run is reported as the splitter reports a file.
#include <memory>
#include <string>
#include <vector>

#include "command/output_committer.h"
#include "command/output_name.h"
#include "command/selection.h"
#include "command/split_run.h"
#include "foundation/exception.h"
#include "iiwg/text_file.h"
#include "iiwg/value_field.h"
#include "inspect/commands.h"
#include "inspect/file_scan.h"
#include "inspect/svg_coverage.h"
#include "inspect/svg_map.h"
#include "inspect/text_escape.h"
#include "inspect/usage.h"

namespace {

// Has and given are asked by these rows, so they must stand in the same order as the entries of
// kOptions; a new option goes to the same place in both.
enum Row : std::size_t {
  kHelp = kHelpRow,
  kVersion = kVersionRow,
  kCodes,
  kMonths,
  kOutput,
  kFullNames,
  kWithYear,
  kNames,
  kNoCurve,
  kCoverage
};
constexpr OptionSpec kOptions[] = {kHelpOption,
                                   kVersionOption,
                                   {'c', "codes", true},
                                   {'m', "months", true},
                                   {'o', "output", true},
                                   {0, "full-names", false},
                                   {0, "with-year", false},
                                   {0, "names", true},
                                   {0, "no-curve", false},
                                   {0, "coverage", false}};

// Writes `svg` to `path` through the run, as the split writes a file; a
// failure ends the run.
void WritePicture(SplitRun& run, const OutputPath& path, const std::string& svg) {
  // Line ends as the SVG has them: LF alone.
  auto file = std::make_unique<TextOutputFile>(
      path.name, -1, std::make_unique<TextOutputBuf>(-1, 1 << 16, false), path.rootLength);
  // A file that did not open is neither written to nor handed to the run; the error goes straight
  // to FailOutputFile below.
  IoError error = file->OpenError();
  if (!error) {
    file->write(svg.data(), static_cast<std::streamsize>(svg.size()));
    // The run takes ownership of the file here, so the failure message takes its name from `path`,
    // not from the file.
    error = run.NameOutput(std::move(file), nullptr);
  }
  if (error) FailOutputFile(path.name, error);
}

// Gathers one Picture per selected characteristic of a block and draws them when the block has
// been read. WantsValues opens a picture and points current_ at its map, Value and ClosingLine
// fill the map through that pointer, and BlockRead writes the pictures and drops them. Start must
// be called before each file is scanned, because the names of the pictures are built from its base
// name.
class Plotter : public BlockVisitor {
 public:
  Plotter(List<std::int16_t> codes, List<std::int16_t> months, bool curve, SplitRun& run)
      : codes_(codes), months_(months), curve_(curve), run_(run) {}

  // Pictures of a block that never came to BlockRead, as when a scan breaks off, are dropped here;
  // otherwise they would be written with the first block of the next file.
  void Start(const char* file) {
    baseName_ = InputBaseName(file);
    pictures_.clear();
  }

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    // Cleared before any choice is made, so that whatever follows for a characteristic that is not
    // drawn finds no map and is ignored.
    current_ = nullptr;
    if (!Selects(codes_, block.codes[index])) return false;
    // A month that is not selected still answers true, but with current_ null: with months 1 and 2
    // selected, the values of a block for month 3 are asked for and then passed over by Value and
    // ClosingLine.
    if (!Selects(months_, static_cast<std::int16_t>(block.month))) return true;
    // Adding a picture may move the earlier ones in memory, so a pointer to a map is good only
    // until the next call. That is why current_ is taken anew from the newest picture.
    Picture& picture = pictures_.emplace_back();
    NameFields fields;
    fields.stationCode = {block.stationCode.CStr(), block.stationCode.Length()};
    fields.stationName = {block.stationName.CStr(), block.stationName.Length()};
    fields.characteristic = {block.names[index].CStr(), block.names[index].Length()};
    fields.year = block.year;
    fields.month = block.month;
    fields.code = block.codes[index];
    picture.path = OutputFileName(run_.Options().naming, baseName_, fields);
    // Added to whatever the naming yields, a "--names" template included. The coverage picture
    // gets no such ending: its default name already has it, and a given name is used as it stands.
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
    // Room for one cell per key of the block, so that Value can append without moving the cells
    // again and again.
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
    // The characters are copied because the map is drawn only in BlockRead, after the scanner has
    // gone on to other fields. `field` must have kValueWidth characters; no closing null is
    // needed.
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
    // This ends the life of the map current_ may still point to, so WantsValues has to come before
    // the next Value or ClosingLine; it sets the pointer anew.
    pictures_.clear();
  }

 private:
  struct Picture {
    MapData map;
    OutputPath path;
  };

  void Write(const Picture& picture) {
    WritePicture(run_, picture.path, RenderSvgMap(picture.map));
  }

  List<std::int16_t> codes_;
  List<std::int16_t> months_;
  bool curve_;
  // Must outlive the plotter; RunPlot declares the run first, so it is destroyed last.
  SplitRun& run_;
  String baseName_;
  std::vector<Picture> pictures_;
  MapData* current_ = nullptr;  // the map of the characteristic being read, if any
};

// Counts, for each station and month, the values of the selected
// characteristics and those with a number; a month read again keeps the
// later block.
class CoverageCounter : public BlockVisitor {
 public:
  explicit CoverageCounter(List<std::int16_t> codes) : codes_(codes) {}

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    counting_ = Selects(codes_, block.codes[index]);
    // Adds 1 for a counted characteristic and 0 for another; BlockRead multiplies the keys by this
    // sum.
    characteristics_ += counting_;
    return counting_;
  }

  void Value(const BlockScanner&, std::int16_t, std::int16_t, std::int32_t, const char* field,
             std::int32_t) override {
    if (counting_) withNumber_ += ParseValueField(field).hasNumber;
  }

  void BlockRead(const BlockScanner& block) override {
    // A block with none of the selected characteristics leaves no entry, so its month is drawn as
    // empty and not as 0 of 0.
    if (characteristics_ > 0) {
      std::string_view code = TrimBlanks(block.stationCode.CStr());
      std::string_view name = TrimTrailingBlanks(block.stationName.CStr());
      // Code "JR055" and name "JULIUSRUH" give "JR055 JULIUSRUH"; if one is blank, the other
      // stands alone. Blocks with the same label share a row, also those where both are blank.
      std::string label(code.empty() ? name : code);
      if (!code.empty() && !name.empty()) label += " " + std::string(name);
      // Months are numbered without gaps, so that the picture can count columns by subtraction:
      // 2024-02 is 2024 * 12 + 2 - 1 = 24289. The count of fields is widened before the
      // multiplication: 744 keys and 2 characteristics give 1488.
      coverage_[label][std::int64_t{block.year} * 12 + block.month - 1] = {
          withNumber_, std::int64_t{block.KeyCount()} * characteristics_};
    }
    withNumber_ = 0;
    characteristics_ = 0;
    counting_ = false;
  }

  const CoverageData& Coverage() const { return coverage_; }

 private:
  List<std::int16_t> codes_;
  CoverageData coverage_;
  bool counting_ = false;
  std::int64_t characteristics_ = 0;  // of the block being read that are counted
  std::int64_t withNumber_ = 0;
};

// iiwg plot --coverage: one picture of everything read.
int RunCoverage(std::string_view program, const CommandLine& line) {
  const ParsedOptions& options = line.options;
  // One picture of all input has no month selection, no name fields and no curve. The first of
  // these options found, in this order, is reported, and nothing is scanned or written.
  for (Row refused : {kMonths, kFullNames, kWithYear, kNoCurve}) {
    if (!options.Has(refused)) continue;
    ReportUsageError(program, "option \"" + options.given[refused]->spelling +
                                  "\" is not taken with \"--coverage\".");
    return 1;
  }
  SplitOptions split;
  if (options.Has(kNames)) {
    // A plain file name: braces only doubled, no field.
    const GivenOption& names = *options.given[kNames];
    // Works on a copy, since the template itself is parsed from the value as given. With the
    // doubled braces taken out, any brace left over is a single one: "a{{b}}.svg" becomes "ab.svg"
    // and passes, "a{b}.svg" keeps its braces and is refused.
    std::string plain = names.value;
    for (const char* brace : {"{{", "}}"}) {
      for (std::size_t at = plain.find(brace); at != std::string::npos; at = plain.find(brace))
        plain.erase(at, 2);
    }
    if (plain.find_first_of("{}") != std::string::npos) {
      ReportBadValue(program, names);
      return 1;
    }
    split.naming.names = TemplateValue(program, names);
    if (!split.naming.names) return 1;
  } else {
    split.naming.names = NameTemplate::Parse("coverage.svg");
  }
  if (options.Has(kOutput)) split.naming.directory = options.given[kOutput]->value;
  SplitRun run(split);
  // "-c" may be missing here, unlike in RunPlot, so the entry is handed on whether it was given or
  // not.
  CoverageCounter counter(Selection(options.given[kCodes], ParseCharacteristicList));
  int status = 0;
  // A file that fails makes the exit status 1, but the others are still read and the picture shows
  // what was counted.
  for (const char* file : line.files) {
    if (!ScanFile(file, counter).ok) status = 1;
  }
  // The picture belongs to no single input file, hence the fixed base name; the fields can stay
  // empty because the template was held to plain text above.
  WritePicture(run, OutputFileName(run.Options().naming, String("coverage"), NameFields()),
               RenderSvgCoverage(counter.Coverage()));
  run.ReportLastWord();
  return status;
}

}  // namespace

int RunPlot(std::string_view program, std::span<const char* const> args, StandardOutput& out) {
  int status = 0;
  std::optional<CommandLine> line = ParseCommandLine(program, args, kOptions, out, status);
  // With no command line to run, the status that ParseCommandLine has set is the result.
  if (!line) return status;
  const ParsedOptions& options = line->options;
  // Comes before the check for "-c", which only the maps need.
  if (options.Has(kCoverage)) return RunCoverage(program, *line);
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
    // Gives the plotter the base name of this file before its first block arrives.
    plotter.Start(file);
    if (!ScanFile(file, plotter).ok) status = 1;
  }
  run.ReportLastWord();
  return status;
}
