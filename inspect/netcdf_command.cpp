// SPDX-License-Identifier: MIT
// iiwg netcdf: one CF time series file per station, netCDF-4 classic model.
// The time axis is the union of every value's UT, known once the last input
// that holds the station has been read: until then the values read wait in
// a temporary file, from which the station's file is written a variable at
// a time.
#include <algorithm>
#include <cmath>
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
#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>

#include "command/name_template.h"
#include "command/selection.h"
#include "iiwg/station_database.h"
#include "iiwg/units_text.h"
#include "iiwg/universal_time.h"
#include "iiwg/ursi_letters.h"
#include "iiwg/value_field.h"
#include "inspect/file_scan.h"
#include "inspect/packed_value.h"
#include "inspect/text_escape.h"
#include "io/directory_handle.h"
#include "io/file_system.h"
#include "io/hidden_names.h"
#include "io/io_error.h"
#include "io/replacing_file.h"
#include "io/spill_file.h"
#include "io/temporary_file.h"
#include "io/unique_name.h"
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

// Where a kept block's selected values wait in the spill, one after the
// other: the UT of each key of its days in turn (a double of minutes since
// 1970, NaN where the day is no date), then each characteristic's value
// field of each key, packed (see PackValue).
struct SpilledBlock {
  std::int64_t times = 0;  // offset
  std::int32_t keys = 0;
  struct Values {
    std::int16_t code;
    std::int64_t offset;
  };
  std::vector<Values> values;  // in the block's order
  std::int64_t end = 0;        // of the last characteristic's values

  std::int64_t End(std::size_t characteristic) const {
    return characteristic + 1 < values.size() ? values[characteristic + 1].offset : end;
  }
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
  std::vector<SpilledBlock> blocks;       // in the order read: the later wins
};

// The names and units texts of the characteristics read, each held once
// however many blocks have it.
class SeriesTexts {
 public:
  int Index(std::string_view name, std::string_view units) {
    auto [it, made] = index_.try_emplace({std::string(name), std::string(units)}, texts_.size());
    if (made) texts_.push_back(&it->first);
    return static_cast<int>(it->second);
  }
  Series At(int index) const { return {texts_[index]->first, texts_[index]->second}; }

 private:
  std::map<std::pair<std::string, std::string>, std::size_t> index_;
  std::vector<const std::pair<std::string, std::string>*> texts_;
};

// A block kept, its selected values in the spill, until its file has been
// read whole.
struct StagedBlock {
  std::string stationKey;
  // As the block has it, trailing blanks too: the catalogue is searched so,
  // as list searches it.
  std::string stationName;
  std::string stationCode;
  double latitude = -1.0;
  double longitude = -1.0;
  int year = 0;
  int month = 0;
  std::int32_t line = 0;
  SpilledBlock spilled;
  std::vector<int> texts;  // of each of spilled.values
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
// written as soon as that input has been read. The standard input cannot be
// read twice: every station waits for it.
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

// Reads one input: the selected value fields of each block it keeps go to
// the spill as they are read, the rest of the block into its StagedBlock.
class Gatherer : public BlockVisitor {
 public:
  Gatherer(List<std::int16_t> codes, List<std::int16_t> months, const char* file, SpillFile& spill,
           SeriesTexts& texts)
      : codes_(codes), months_(months), file_(file), spill_(spill), texts_(texts) {}

  bool WantsValues(const BlockScanner& block, std::int16_t index) override {
    wanted_ = Selects(codes_, block.codes[index]) &&
              Selects(months_, static_cast<std::int16_t>(block.month));
    if (!wanted_) return false;
    if (!block_) StartBlock(block);
    // A block left out still has its values read, so that its faults are
    // found as they would be if it were kept.
    if (leftOutKey_) return true;
    block_->spilled.values.push_back({block.codes[index], spill_.Size()});
    block_->texts.push_back(
        texts_.Index(TrimBlanks(block.names[index].CStr()), TrimBlanks(block.units[index].CStr())));
    return true;
  }

  void Value(const BlockScanner&, std::int16_t, std::int16_t, std::int32_t, const char* field,
             std::int32_t) override {
    if (!wanted_ || leftOutKey_) return;
    char packed[kMaxPackedValueSize];
    spill_.Append(packed, PackValue(ParseValueField(field), packed));
  }

  void BlockRead(const BlockScanner&) override {
    wanted_ = false;
    if (!block_) return;
    std::unique_ptr<StagedBlock> staged = std::move(block_);
    if (leftOutKey_) {
      char key[kFormattedKeySize + 1] = {};
      FormatKey(*leftOutKey_, key);
      Report(std::string(file_) + ":" + std::to_string(staged->line) +
             ": warning: block left out: key " + key + " is not a time of day");
      return;
    }
    staged->spilled.end = spill_.Size();
    blocks_.push_back(std::move(*staged));
  }

  std::vector<StagedBlock>& Blocks() { return blocks_; }

 private:
  // The block's keys are read before its values: its times go to the spill
  // ahead of them, unless a key that is no time of day leaves it out.
  void StartBlock(const BlockScanner& block) {
    block_ = std::make_unique<StagedBlock>();
    block_->stationName = block.stationName.CStr();
    block_->stationCode = TrimBlanks(block.stationCode.CStr());
    block_->stationKey = StationKey(block);
    block_->latitude = block.latitude;
    block_->longitude = block.longitude;
    block_->year = block.year;
    block_->month = block.month;
    block_->line = block.StationLine();
    leftOutKey_.reset();
    times_.clear();
    for (int d = 1; d <= block.dayCount; ++d) {
      std::optional<std::int64_t> dayStart =
          UtcDayStart(block.year, block.month, d, block.headerNumber);
      for (ListIterator<std::int32_t> k(block.dayKeys[d]); k.IsValid(); k.Next()) {
        if (!IsTimeOfDay(k.Current())) {
          leftOutKey_ = k.Current();
          return;
        }
        times_.push_back(dayStart
                             ? static_cast<double>(*dayStart + SecondsOfDay(k.Current())) / 60.0
                             : std::nan(""));
      }
    }
    block_->spilled.times = spill_.Size();
    block_->spilled.keys = static_cast<std::int32_t>(times_.size());
    spill_.Append(reinterpret_cast<const char*>(times_.data()), times_.size() * sizeof(double));
  }

  List<std::int16_t> codes_;
  List<std::int16_t> months_;
  const char* file_;
  SpillFile& spill_;
  SeriesTexts& texts_;
  bool wanted_ = false;
  std::optional<std::int32_t> leftOutKey_;  // of the block being read
  std::vector<double> times_;               // of the block being read
  std::unique_ptr<StagedBlock> block_;
  std::vector<StagedBlock> blocks_;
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

// The variables of one characteristic's letters of `kind`, `letters` the
// letter of each time (0 for none).
void DefineLetters(int file, int time, const std::string& name, LetterKind kind,
                   std::string_view letters, int& variable) {
  Check(nc_def_var(file, name.c_str(), NC_CHAR, 1, &time, &variable));
  char fill = 0;
  Check(nc_put_att_text(file, variable, "_FillValue", 1, &fill));
  PutText(file, variable, "long_name",
          kind == LetterKind::kQualifying ? "URSI qualifying letter" : "URSI descriptive letter");
  std::set<char> seen;
  for (char letter : letters)
    if (letter != 0) seen.insert(letter);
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

// One station's values, read back from the spill onto its time axis: the
// sorted union of its blocks' times, which is all it holds of the station
// beside one characteristic's column at a time.
class StationColumns {
 public:
  StationColumns(const Station& station, SpillFile& spill) : station_(station), spill_(spill) {
    for (const SpilledBlock& block : station.blocks) {
      ReadTimes(block);
      for (double t : times_)
        if (!std::isnan(t)) axis_.push_back(t);
    }
    std::sort(axis_.begin(), axis_.end());
    axis_.erase(std::unique(axis_.begin(), axis_.end()), axis_.end());
    axis_.shrink_to_fit();
    for (const SpilledBlock& block : station.blocks) {
      ReadTimes(block);
      std::size_t guess = 0;
      for (double t : times_) {
        if (std::isnan(t)) {
          indices_.push_back(-1);
          continue;
        }
        // The times of a block mostly follow one another on the axis.
        if (guess >= axis_.size() || axis_[guess] != t) {
          guess = std::lower_bound(axis_.begin(), axis_.end(), t) - axis_.begin();
        }
        indices_.push_back(static_cast<std::int32_t>(guess++));
      }
    }
    std::vector<double>().swap(times_);
  }

  const std::vector<double>& Axis() const { return axis_; }

  // The column of characteristic `code`: each time's value field of the
  // last block read that has one there, its letters only unless `values`.
  void Read(std::int16_t code, bool values) {
    values_.assign(values ? axis_.size() : 0, kValueFill);
    qualifiers_.assign(axis_.size(), '\0');
    descriptors_.assign(axis_.size(), '\0');
    std::size_t at = 0;
    for (const SpilledBlock& block : station_.blocks) {
      for (std::size_t c = 0; c < block.values.size(); ++c) {
        if (block.values[c].code != code) continue;
        auto size = static_cast<std::size_t>(block.End(c) - block.values[c].offset);
        if (buffer_.size() < size) buffer_.resize(size);
        spill_.Read(block.values[c].offset, buffer_.data(), size);
        const char* next = buffer_.data();
        for (std::int32_t i = 0; i < block.keys; ++i) {
          ValueField parsed;
          next = UnpackValue(next, parsed);
          std::int32_t index = indices_[at + static_cast<std::size_t>(i)];
          if (index < 0) continue;
          if (values) values_[index] = parsed.hasNumber ? parsed.number : kValueFill;
          qualifiers_[index] = parsed.qualifier;
          descriptors_[index] = parsed.descriptor;
        }
      }
      at += static_cast<std::size_t>(block.keys);
    }
  }
  const std::vector<int>& Values() const { return values_; }
  const std::string& Qualifiers() const { return qualifiers_; }
  const std::string& Descriptors() const { return descriptors_; }

 private:
  void ReadTimes(const SpilledBlock& block) {
    times_.resize(static_cast<std::size_t>(block.keys));
    spill_.Read(block.times, reinterpret_cast<char*>(times_.data()),
                times_.size() * sizeof(double));
  }

  const Station& station_;
  SpillFile& spill_;
  std::vector<double> axis_;
  std::vector<std::int32_t> indices_;  // on the axis of each key of each block, -1 for none
  std::vector<double> times_;          // of one block
  std::vector<char> buffer_;           // one block's value fields
  std::vector<int> values_;
  std::string qualifiers_;
  std::string descriptors_;
};

void WriteStation(int file, const Station& station, SpillFile& spill, const std::string& history) {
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

  StationColumns columns(station, spill);
  const std::vector<double>& axis = columns.Axis();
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
    std::int16_t code;
    int values, qualifiers, descriptors;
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
    Defined d{code, 0, 0, 0};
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
    // The letters that occur are attributes, which come before any value.
    columns.Read(code, false);
    DefineLetters(file, time, qualifier, LetterKind::kQualifying, columns.Qualifiers(),
                  d.qualifiers);
    DefineLetters(file, time, descriptor, LetterKind::kDescriptive, columns.Descriptors(),
                  d.descriptors);
    defined.push_back(d);
  }
  Check(nc_enddef(file));

  Check(nc_put_var_text(file, nameVariable, id.c_str()));
  if (station.latitude != kCoordinateFill)
    Check(nc_put_var_double(file, coordinates[0], &station.latitude));
  if (station.longitude != kCoordinateFill)
    Check(nc_put_var_double(file, coordinates[1], &station.longitude));
  if (axis.empty()) return;
  Check(nc_put_var_double(file, timeVariable, axis.data()));
  for (const Defined& d : defined) {
    columns.Read(d.code, true);
    Check(nc_put_var_int(file, d.values, columns.Values().data()));
    Check(nc_put_var_text(file, d.qualifiers, columns.Qualifiers().data()));
    Check(nc_put_var_text(file, d.descriptors, columns.Descriptors().data()));
  }
}

// The hidden file the library writes, removed unless it was renamed: also
// when a failure to read the spill ends the run half-way.
class HiddenFile {
 public:
  explicit HiddenFile(std::shared_ptr<const DirectoryHandle> at) : at_(std::move(at)) {}
  ~HiddenFile() {
    if (!name_.empty()) FileSystemInUse().UnlinkAt(at_->Fd(), name_.c_str());
  }
  HiddenFile(const HiddenFile&) = delete;
  HiddenFile& operator=(const HiddenFile&) = delete;

  int Directory() const { return at_->Fd(); }
  const std::string& Name() const { return name_; }
  void Name(std::string name) { name_ = std::move(name); }
  void Forget() { name_.clear(); }

 private:
  std::shared_ptr<const DirectoryHandle> at_;
  std::string name_;
};

// Gives the hidden file what the file it replaces under `base` has, as every
// output takes it (see ReplacingFile): its permission bits and group. A
// directory, or a file its owner may not write, is not replaced.
IoError TakeOldProtection(const HiddenFile& hidden, const std::string& base) {
  FileSystem& files = FileSystemInUse();
  struct stat old = {};
  int held = -1;
  IoError error = files.StatAndHold(hidden.Directory(), base.c_str(), old, held);
  if (held >= 0) files.Close(held);
  if (error.error == ENOENT) return IoError{};
  if (error) return error;
  if (S_ISDIR(old.st_mode)) return IoError{IoCall::kRename, EISDIR};
  if (!S_ISREG(old.st_mode)) return IoError{};
  if ((old.st_mode & S_IWUSR) == 0) return IoError{IoCall::kChmod, EACCES};
  int fd = -1;
  error = files.OpenAt(hidden.Directory(), hidden.Name().c_str(), O_RDONLY, 0, fd);
  if (error) return error;
  struct stat own = {};
  error = files.Stat(fd, own);
  if (!error && ((own.st_mode & 07777) != (old.st_mode & 07777) || own.st_gid != old.st_gid))
    error = files.TakeProtection(fd, old.st_mode, old.st_gid);
  IoError closed = files.Close(fd);
  return error ? error : closed;
}

// Writes the station's file under a hidden name beside its own, held for
// removal until it is renamed whole; false after a report.
bool WriteFile(const Station& station, SpillFile& spill, const std::string& history) {
  std::string_view directory = ReplacingFile::DirectoryOf(station.path);
  std::string base = station.path.substr(directory.size());
  std::shared_ptr<const DirectoryHandle> at;
  if (IoError error = DirectoryHandle::Of(directory, at)) {
    ReportIo("Cannot create output file", station.path.c_str(), error);
    return false;
  }
  HiddenName held;  // forgotten once the hidden file is gone
  HiddenFile hidden(at);
  int file = -1;
  int status = NC_EEXIST;
  for (int attempt = 0; attempt < 100 && status == NC_EEXIST; ++attempt) {
    NamingSection section;
    std::string name = std::string(1, '.').append(base).append(1, '.');
    AppendUniqueSuffix(name);
    held.Hold(at->Fd(), name.c_str());
    hidden.Name(name);
    status = nc_create((std::string(directory) + name).c_str(),
                       NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER, &file);
  }
  // The library may have made the file before it failed: the hidden file
  // goes either way.
  if (status != NC_NOERR) {
    Report(std::string("iiwg: netcdf: ") + station.path + ": " + nc_strerror(status));
    return false;
  }
  try {
    WriteStation(file, station, spill, history);
    status = nc_close(file);
    file = -1;
    Check(status);
  } catch (const NetcdfFailure& failure) {
    if (file >= 0) nc_close(file);
    Report(std::string("iiwg: netcdf: ") + station.path + ": " + nc_strerror(failure.Status()));
    return false;
  }
  IoError error = TakeOldProtection(hidden, base);
  if (!error) {
    NamingSection section;
    error = FileSystemInUse().Rename(at->Fd(), hidden.Name().c_str(), base.c_str());
    if (!error) hidden.Forget();
  }
  if (error) {
    ReportIo("Cannot create output file", station.path.c_str(), error);
    return false;
  }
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
  SpillFile spill(TemporaryDirectory());
  SeriesTexts texts;
  constexpr std::size_t kWritten = SIZE_MAX;
  auto writeStation = [&](const std::string& key) {
    Station& station = stations[key];
    if (!WriteFile(station, spill, history)) status = 1;
    std::vector<SpilledBlock>().swap(station.blocks);
    lastInputs[key] = kWritten;
  };
  for (std::size_t input = 0; input < line->files.size(); ++input) {
    const char* name = line->files[input];
    Gatherer gatherer(codes, months, name, spill, texts);
    std::int64_t spilled = spill.Size();
    // An input that does not read to its end gives none of its blocks.
    if (!ScanFile(name, gatherer).ok) {
      status = 1;
      gatherer.Blocks().clear();
      spill.CutTo(spilled);
    }
    for (StagedBlock& block : gatherer.Blocks()) {
      auto [it, made] = stations.try_emplace(block.stationKey);
      Station& station = it->second;
      if (made) {
        order.push_back(block.stationKey);
        std::string beside(ReplacingFile::DirectoryOf(name));
        station.path = (options.Has(kOutput) ? directory : beside) + block.stationKey + ".nc";
        station.name = TrimTrailingBlanks(block.stationName);
        station.code = block.stationCode;
      }
      if (station.sources.empty() || station.sources.back() != name)
        station.sources.push_back(name);
      if (station.latitude == kCoordinateFill) {
        double latitude = block.latitude;
        double longitude = block.longitude;
        if (latitude == -1.0 && longitude == -1.0) {
          StationDatabase::Coordinates found;
          if (catalogue->FindCoordinates(String(block.stationName.c_str()), found).found) {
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
      for (std::size_t i = 0; i < block.texts.size(); ++i)
        station.series[block.spilled.values[i].code] = texts.At(block.texts[i]);
      station.blocks.push_back(std::move(block.spilled));
    }
    for (const std::string& key : order) {
      auto last = lastInputs.find(key);
      if (last != lastInputs.end() && last->second == input) writeStation(key);
    }
    // With no station waiting, the values read so far are all written: an
    // archive of one station after another needs room for one at a time.
    if (std::all_of(stations.begin(), stations.end(),
                    [](const auto& station) { return station.second.blocks.empty(); }))
      spill.CutTo(0);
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
