// iiwg netcdf: one CF time series file per station, netCDF-4 classic model.
// The time axis is the union of every value's UT, so the values of a
// station are gathered until the last input that holds it has been read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "inspect/commands.h"
#include "inspect/usage.h"

#if IIWGSTRIP_NETCDF
#include <netcdf.h>

#include "iiwg/station_database.h"
#include "iiwg/units_text.h"
#include "iiwg/universal_time.h"
#include "iiwg/ursi_letters.h"
#include "iiwg/value_field.h"
#include "inspect/file_scan.h"
#include "inspect/text_escape.h"
#include "io/directory_handle.h"
#include "io/file_system.h"
#include "io/hidden_names.h"
#include "io/io_error.h"
#include "io/replacing_file.h"
#include "io/unique_name.h"
#include "strip/name_template.h"
#include "strip/selection.h"
#endif

namespace {

enum Row : std::size_t {
  kHelp = kHelpRow,
  kVersion = kVersionRow,
  kCodes,
  kMonths,
  kOutput,
  kCatalogue
};
constexpr OptionSpec kOptions[] = {kHelpOption,           kVersionOption,
                                   {'c', "codes", true},  {'m', "months", true},
                                   {'o', "output", true}, {0, "catalogue", true}};

#if IIWGSTRIP_NETCDF

constexpr int kValueFill = NC_FILL_INT;
constexpr double kCoordinateFill = 9.969209968386869e36;  // netCDF's own fill for doubles

// One time's value field of a characteristic.
struct Cell {
  int value = kValueFill;
  char qualifier = 0;
  char descriptor = 0;
};

// One value field as read, at its UT.
struct Entry {
  double minutes;  // since 1970 in UT
  std::int32_t value;
  std::int16_t code;
  char qualifier;
  char descriptor;
};

struct Series {
  std::string name;   // as the block holds it, trimmed
  std::string units;  // the units text, trimmed
};

struct Station {
  std::string path;  // of the file to write
  std::string name;
  std::string code;
  double latitude = kCoordinateFill;
  double longitude = kCoordinateFill;
  std::vector<std::string> sources;
  std::set<std::pair<int, int>> months;   // (year, month) read so far
  std::map<std::int16_t, Series> series;  // by URSI code
  std::vector<Entry> entries;             // in the order read: the later wins
};

// A block's selected values, held until its file has read whole.
struct StagedBlock {
  std::string stationKey;
  std::string stationName;
  std::string stationCode;
  double latitude = -1.0;
  double longitude = -1.0;
  int year = 0;
  int month = 0;
  std::int32_t line = 0;
  std::size_t begin = 0;  // its entries in the file's
  std::size_t end = 0;
  std::map<std::int16_t, std::pair<std::string, std::string>> characteristics;  // name, units
};

// The name of a variable: every character but a letter, digit or '_' as '_'.
std::string VariableName(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!kept) c = '_';
  }
  if (result.empty() || (result[0] >= '0' && result[0] <= '9')) result.insert(0, 1, '_');
  return result;
}

// A meaning as a flag_meanings token: "greater than" gives greater_than.
std::string MeaningToken(std::string_view meaning) {
  std::string token;
  for (char c : meaning) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      token += c;
    } else if (!token.empty() && token.back() != '_') {
      token += '_';
    }
  }
  while (!token.empty() && token.back() == '_')
    token.pop_back();
  return token;
}

// The {station} text of a block, which names its station's file.
std::string StationKey(const BlockScanner& block) {
  NameFields fields;
  std::string name(TrimTrailingBlanks(block.stationName.CStr()));
  fields.stationCode = TrimBlanks(block.stationCode.CStr());
  fields.stationName = name;
  return NameTemplate::Parse("{station}")->Expand(fields);
}

// The stations of a file, its values passed over.
class StationKeys : public BlockVisitor {
 public:
  bool WantsValues(const BlockScanner&, std::int16_t) override { return false; }
  void Value(const BlockScanner&, std::int16_t, std::int16_t, std::int32_t, const char*,
             std::int32_t) override {}
  void BlockRead(const BlockScanner& block) override { keys.insert(StationKey(block)); }

  std::set<std::string> keys;
};

// For each station, the last input that holds it, so that its file is
// written and its values let go as soon as that input has been read. The
// standard input cannot be read twice: every station waits for it.
std::map<std::string, std::size_t> LastInputs(const std::vector<const char*>& files) {
  // The second reading of each file reports what the first met.
  struct Silence : ReportSink {
    void Take(Console /*console*/, std::string_view /*text*/) override {}
    ReportSink* previous = SetReportSink(this);
    ~Silence() { SetReportSink(previous); }
  } silence;
  std::map<std::string, std::size_t> last;
  std::size_t standardInput = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::strcmp(files[i], "-") == 0) {
      standardInput = i;
      continue;
    }
    StationKeys stations;
    ScanFile(files[i], stations);
    for (const std::string& key : stations.keys)
      last[key] = i;
  }
  for (auto& [key, input] : last)
    input = std::max(input, standardInput);
  return last;
}

class Gatherer : public BlockVisitor {
 public:
  Gatherer(List<std::int16_t> codes, List<std::int16_t> months, const char* file)
      : codes_(codes), months_(months), file_(file) {}

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    wanted_ = Selects(codes_, block.codes[index]) &&
              Selects(months_, static_cast<std::int16_t>(block.month));
    if (!wanted_) return false;
    if (!block_) StartBlock(block);
    code_ = block.codes[index];
    block_->characteristics[code_] = {std::string(TrimBlanks(block.names[index].CStr())),
                                      std::string(TrimBlanks(block.units[index].CStr()))};
    return true;
  }

  void Value(const BlockScanner&, std::int16_t, std::int16_t day, std::int32_t key,
             const char* field, std::int32_t) override {
    if (!wanted_ || !IsTimeOfDay(key)) return;
    if (day != utcDay_) {
      utcDay_ = day;
      utcDayStart_ = UtcDayStart(block_->year, block_->month, day, meridian_);
    }
    if (!utcDayStart_) return;
    ValueField parsed = ParseValueField(field);
    double minutes = static_cast<double>(*utcDayStart_ + SecondsOfDay(key)) / 60.0;
    entries_.push_back({minutes, parsed.hasNumber ? parsed.number : kValueFill, code_,
                        parsed.qualifier, parsed.descriptor});
  }

  void BlockRead(const BlockScanner& block) override {
    wanted_ = false;
    if (!block_) return;
    std::unique_ptr<StagedBlock> staged = std::move(block_);
    for (int d = 1; d <= block.dayCount; ++d) {
      for (ListIterator<std::int32_t> k(block.dayKeys[d]); k.IsValid(); k.Next()) {
        if (!IsTimeOfDay(k.Current())) {
          char key[kFormattedKeySize + 1] = {};
          FormatKey(k.Current(), key);
          entries_.resize(staged->begin);
          Report(std::string(file_) + ":" + std::to_string(staged->line) +
                 ": warning: block left out: key " + key + " is not a time of day");
          return;
        }
      }
    }
    staged->end = entries_.size();
    blocks_.push_back(std::move(*staged));
  }

  std::vector<StagedBlock>& Blocks() { return blocks_; }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  void StartBlock(const BlockScanner& block) {
    block_ = std::make_unique<StagedBlock>();
    block_->stationName = TrimTrailingBlanks(block.stationName.CStr());
    block_->stationCode = TrimBlanks(block.stationCode.CStr());
    block_->stationKey = StationKey(block);
    block_->latitude = block.latitude;
    block_->longitude = block.longitude;
    block_->year = block.year;
    block_->month = block.month;
    block_->line = block.StationLine();
    block_->begin = entries_.size();
    meridian_ = block.headerNumber;
    utcDay_ = -1;
  }

  List<std::int16_t> codes_;
  List<std::int16_t> months_;
  const char* file_;
  bool wanted_ = false;
  std::int16_t code_ = 0;
  std::int32_t meridian_ = 0;
  std::int32_t utcDay_ = -1;
  std::optional<std::int64_t> utcDayStart_;
  std::unique_ptr<StagedBlock> block_;
  std::vector<StagedBlock> blocks_;
  std::vector<Entry> entries_;  // of every block kept
};

// A failed call of the library, reported as "iiwg: netcdf: NAME: REASON".
class NetcdfFailure {
 public:
  explicit NetcdfFailure(int status) : status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

void Check(int status) {
  if (status != NC_NOERR) throw NetcdfFailure(status);
}

void PutText(int file, int variable, const char* name, std::string_view text) {
  Check(nc_put_att_text(file, variable, name, text.size(), text.data()));
}

// The variables of one characteristic's letters of `kind`.
void DefineLetters(int file, int time, const std::string& name, LetterKind kind,
                   const std::vector<Cell>& cells, int& variable) {
  Check(nc_def_var(file, name.c_str(), NC_CHAR, 1, &time, &variable));
  char fill = 0;
  Check(nc_put_att_text(file, variable, "_FillValue", 1, &fill));
  PutText(file, variable, "long_name",
          kind == LetterKind::kQualifying ? "URSI qualifying letter" : "URSI descriptive letter");
  std::set<char> seen;
  for (const Cell& cell : cells) {
    char letter = kind == LetterKind::kQualifying ? cell.qualifier : cell.descriptor;
    if (letter != 0) seen.insert(letter);
  }
  std::string values;
  std::string meanings;
  for (char letter : seen) {
    std::optional<std::string_view> meaning = LetterMeaning(kind, letter);
    if (!meaning) continue;
    values += letter;
    if (!meanings.empty()) meanings += ' ';
    meanings += MeaningToken(*meaning);
  }
  if (!values.empty()) {
    PutText(file, variable, "flag_values", values);
    PutText(file, variable, "flag_meanings", meanings);
  }
}

// Sorts the station's entries on the way.
void WriteStation(int file, Station& station, const std::string& history) {
  PutText(file, NC_GLOBAL, "Conventions", "CF-1.8");
  PutText(file, NC_GLOBAL, "featureType", "timeSeries");
  PutText(file, NC_GLOBAL, "title", "Ionospheric characteristics of " + station.name);
  std::string sources;
  for (const std::string& source : station.sources)
    sources += (sources.empty() ? "" : " ") + source;
  PutText(file, NC_GLOBAL, "source", sources);
  PutText(file, NC_GLOBAL, "history", history);
  PutText(file, NC_GLOBAL, "station", station.name);
  PutText(file, NC_GLOBAL, "station_code", station.code);

  // In time order, those of one time in the order read.
  std::vector<Entry>& entries = station.entries;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.minutes < b.minutes; });
  std::vector<double> axis;
  for (const Entry& entry : entries)
    if (axis.empty() || axis.back() != entry.minutes) axis.push_back(entry.minutes);

  std::string id = station.code.empty() ? station.name : station.code;
  int time = 0;
  int length = 0;
  Check(nc_def_dim(file, "time", axis.size(), &time));
  Check(nc_def_dim(file, "name_strlen", std::max<std::size_t>(id.size(), 1), &length));
  int nameVariable = 0;
  Check(nc_def_var(file, "station_name", NC_CHAR, 1, &length, &nameVariable));
  PutText(file, nameVariable, "cf_role", "timeseries_id");
  PutText(file, nameVariable, "long_name", "station code");
  int coordinates[2] = {0, 0};
  const char* coordinateNames[2] = {"lat", "lon"};
  const char* coordinateUnits[2] = {"degrees_north", "degrees_east"};
  const char* standardNames[2] = {"latitude", "longitude"};
  for (int i = 0; i < 2; ++i) {
    Check(nc_def_var(file, coordinateNames[i], NC_DOUBLE, 0, nullptr, &coordinates[i]));
    PutText(file, coordinates[i], "standard_name", standardNames[i]);
    PutText(file, coordinates[i], "units", coordinateUnits[i]);
    Check(nc_put_att_double(file, coordinates[i], "_FillValue", NC_DOUBLE, 1, &kCoordinateFill));
  }
  int timeVariable = 0;
  Check(nc_def_var(file, "time", NC_DOUBLE, 1, &time, &timeVariable));
  PutText(file, timeVariable, "standard_name", "time");
  PutText(file, timeVariable, "units", "minutes since 1970-01-01 00:00:00");
  PutText(file, timeVariable, "calendar", "standard");
  PutText(file, timeVariable, "axis", "T");

  struct Defined {
    int values, qualifiers, descriptors;
    std::vector<Cell> cells;
  };
  std::vector<Defined> defined;
  std::set<std::string> names;
  for (const auto& [code, series] : station.series) {
    std::string name = VariableName(series.name);
    // Two characteristics of one name keep apart by their codes.
    if (!names.insert(name).second) {
      name += "_" + std::to_string(code);
      names.insert(name);
    }
    Defined d{0, 0, 0, std::vector<Cell>(axis.size())};
    std::size_t at = 0;
    for (const Entry& entry : entries) {
      if (axis[at] != entry.minutes) ++at;
      if (entry.code == code) d.cells[at] = {entry.value, entry.qualifier, entry.descriptor};
    }
    Check(nc_def_var(file, name.c_str(), NC_INT, 1, &time, &d.values));
    Check(nc_put_att_int(file, d.values, "_FillValue", NC_INT, 1, &kValueFill));
    PutText(file, d.values, "long_name", series.name);
    if (std::optional<UnitsScale> scale = ParseUnitsText(series.units)) {
      double factor = scale->Factor();
      Check(nc_put_att_double(file, d.values, "scale_factor", NC_DOUBLE, 1, &factor));
      PutText(file, d.values, "units", scale->unit);
    }
    PutText(file, d.values, "units_text", series.units);
    int ursi = code;
    Check(nc_put_att_int(file, d.values, "ursi_code", NC_INT, 1, &ursi));
    PutText(file, d.values, "coordinates", "lat lon station_name");
    std::string qualifier = name + "_qualifier";
    std::string descriptor = name + "_descriptor";
    PutText(file, d.values, "ancillary_variables",
            std::string(qualifier).append(" ").append(descriptor));
    DefineLetters(file, time, qualifier, LetterKind::kQualifying, d.cells, d.qualifiers);
    DefineLetters(file, time, descriptor, LetterKind::kDescriptive, d.cells, d.descriptors);
    defined.push_back(std::move(d));
  }
  Check(nc_enddef(file));

  Check(nc_put_var_text(file, nameVariable, id.c_str()));
  if (station.latitude != kCoordinateFill)
    Check(nc_put_var_double(file, coordinates[0], &station.latitude));
  if (station.longitude != kCoordinateFill)
    Check(nc_put_var_double(file, coordinates[1], &station.longitude));
  if (!axis.empty()) Check(nc_put_var_double(file, timeVariable, axis.data()));
  for (const Defined& d : defined) {
    if (axis.empty()) continue;
    std::vector<int> values(axis.size());
    std::string qualifiers(axis.size(), '\0');
    std::string descriptors(axis.size(), '\0');
    for (std::size_t i = 0; i < axis.size(); ++i) {
      values[i] = d.cells[i].value;
      qualifiers[i] = d.cells[i].qualifier;
      descriptors[i] = d.cells[i].descriptor;
    }
    Check(nc_put_var_int(file, d.values, values.data()));
    Check(nc_put_var_text(file, d.qualifiers, qualifiers.data()));
    Check(nc_put_var_text(file, d.descriptors, descriptors.data()));
  }
}

// Writes the station's file under a hidden name beside its own, held for
// removal until it is renamed whole; false after a report.
bool WriteFile(Station& station, const std::string& history) {
  std::string_view directory = ReplacingFile::DirectoryOf(station.path);
  std::string base = station.path.substr(directory.size());
  std::shared_ptr<const DirectoryHandle> at;
  if (IoError error = DirectoryHandle::Of(directory, at)) {
    ReportIo("Cannot create output file", station.path.c_str(), error);
    return false;
  }
  HiddenName held;
  std::string hidden;
  int file = -1;
  int status = NC_EEXIST;
  for (int attempt = 0; attempt < 100 && status == NC_EEXIST; ++attempt) {
    NamingSection section;
    hidden.assign(1, '.').append(base).append(1, '.');
    AppendUniqueSuffix(hidden);
    held.Hold(at->Fd(), hidden.c_str());
    status = nc_create((std::string(directory) + hidden).c_str(),
                       NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER, &file);
  }
  if (status != NC_NOERR) {
    // The library may have made the file before it failed.
    FileSystemInUse().UnlinkAt(at->Fd(), hidden.c_str());
    Report(std::string("iiwg: netcdf: ") + station.path + ": " + nc_strerror(status));
    return false;
  }
  try {
    WriteStation(file, station, history);
    status = nc_close(file);
    file = -1;
    Check(status);
  } catch (const NetcdfFailure& failure) {
    if (file >= 0) nc_close(file);
    FileSystemInUse().UnlinkAt(at->Fd(), hidden.c_str());
    Report(std::string("iiwg: netcdf: ") + station.path + ": " + nc_strerror(failure.Status()));
    return false;
  }
  NamingSection section;
  if (IoError error = FileSystemInUse().Rename(at->Fd(), hidden.c_str(), base.c_str())) {
    FileSystemInUse().UnlinkAt(at->Fd(), hidden.c_str());
    ReportIo("Cannot create output file", station.path.c_str(), error);
    return false;
  }
  held.Forget();
  return true;
}

#endif

}  // namespace

int RunNetcdf(std::string_view program, std::span<const char* const> args, StandardOutput& out) {
  int status = 0;
  std::optional<CommandLine> line = ParseCommandLine(program, args, kOptions, out, status);
  if (!line) return status;
#if IIWGSTRIP_NETCDF
  const ParsedOptions& options = line->options;
  List<std::int16_t> codes = Selection(options.given[kCodes], ParseCharacteristicList);
  List<std::int16_t> months = Selection(options.given[kMonths], ParseStringToList);
  std::unique_ptr<StationDatabase> catalogue =
      options.Has(kCatalogue) ? std::make_unique<StationDatabase>(options.given[kCatalogue]->value)
                              : std::make_unique<StationDatabase>();
  if (options.Has(kCatalogue)) catalogue->CheckCatalogue();
  std::string directory;
  if (options.Has(kOutput)) {
    directory = options.given[kOutput]->value;
    if (!directory.empty() && directory.back() != '/') directory += '/';
  }
  std::string history = "iiwg netcdf";
  for (const char* arg : args)
    history += std::string(" ") + arg;
  std::string_view version = VersionLine();
  history += " (" + std::string(version.substr(0, version.size() - 1)) + ")";

  std::map<std::string, Station> stations;
  std::vector<std::string> order;
  std::map<std::string, std::size_t> lastInputs = LastInputs(line->files);
  constexpr std::size_t kWritten = SIZE_MAX;
  auto writeStation = [&](const std::string& key) {
    Station& station = stations[key];
    if (!WriteFile(station, history)) status = 1;
    std::vector<Entry>().swap(station.entries);
    lastInputs[key] = kWritten;
  };
  for (std::size_t input = 0; input < line->files.size(); ++input) {
    const char* name = line->files[input];
    Gatherer gatherer(codes, months, name);
    // An input that does not read to its end gives none of its blocks.
    if (!ScanFile(name, gatherer).ok) {
      status = 1;
      gatherer.Blocks().clear();
    }
    for (StagedBlock& block : gatherer.Blocks()) {
      auto [it, made] = stations.try_emplace(block.stationKey);
      Station& station = it->second;
      if (made) {
        order.push_back(block.stationKey);
        std::string beside(ReplacingFile::DirectoryOf(name));
        station.path = (options.Has(kOutput) ? directory : beside) + block.stationKey + ".nc";
        station.name = block.stationName;
        station.code = block.stationCode;
      }
      if (station.sources.empty() || station.sources.back() != name)
        station.sources.push_back(name);
      if (station.latitude == kCoordinateFill) {
        double latitude = block.latitude;
        double longitude = block.longitude;
        if (latitude == -1.0 && longitude == -1.0) {
          StationDatabase::Coordinates found;
          String stationName(block.stationName.c_str());
          if (catalogue->FindCoordinates(stationName, found).found) {
            latitude = found.latitude;
            longitude = found.longitude;
          }
        }
        if (latitude != -1.0 || longitude != -1.0) {
          station.latitude = latitude;
          station.longitude = longitude;
        }
      }
      if (!station.months.insert({block.year, block.month}).second) {
        char month[16];
        std::snprintf(month, sizeof month, "%04d-%02d", block.year % 10000, block.month % 100);
        Report(std::string(name) + ":" + std::to_string(block.line) + ": warning: values of " +
               month + " replace those read earlier");
      }
      for (const auto& [code, text] : block.characteristics) {
        Series& series = station.series[code];
        series.name = text.first;
        series.units = text.second;
      }
      station.entries.insert(station.entries.end(),
                             gatherer.Entries().begin() + static_cast<std::ptrdiff_t>(block.begin),
                             gatherer.Entries().begin() + static_cast<std::ptrdiff_t>(block.end));
    }
    for (const std::string& key : order) {
      auto last = lastInputs.find(key);
      if (last != lastInputs.end() && last->second == input) writeStation(key);
    }
  }
  // Those of the standard input alone, and any the first reading missed.
  for (const std::string& key : order) {
    auto last = lastInputs.find(key);
    if (last == lastInputs.end() || last->second != kWritten) writeStation(key);
  }
  return status;
#else
  Report(std::string(program) +
         ": netcdf: built without netCDF support; install libnetcdf-dev "
         "and rebuild.");
  return 1;
#endif
}
