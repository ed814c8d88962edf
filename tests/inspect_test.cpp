// SPDX-License-Identifier: MIT
// iiwg as a user meets it: the real binary in a sandbox, its status, its
// two output streams and the files it leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "iiwg/from_iiwg.h"
#include "iiwg/text_file.h"
#include "tests/support/blocks.h"
#include "tests/support/gzip.h"
#include "tests/support/run_tool.h"

namespace {

using Args = std::vector<std::string>;

// Base options for a run of iiwg. With argv0 set, messages begin with "iiwg:", where a run through
// Shell by the program's path begins with that path. Tests that need closed descriptors, a
// standard input or another TMPDIR change a copy of these options and call sandbox.Run themselves.
ToolOptions IiwgOptions() {
  ToolOptions options;
  options.program = kInspectProgram;
  options.argv0 = "iiwg";
  return options;
}

// Each call is a process of its own, but the sandbox's files stay between calls. A later run in
// the same test finds, and may replace, what an earlier one wrote.
ToolResult Iiwg(const ToolSandbox& sandbox, const Args& args) {
  return sandbox.Run(args, IiwgOptions());
}

// A sandbox holding the two samples and the catalogue.
void CopySamples(const ToolSandbox& sandbox) {
  // Tests count on just these three files: 3 means that nothing was written, 5 after netcdf on
  // both samples means two outputs. A name added here changes each of those counts.
  for (const char* name : {"HOBART.IIW", "JULIUSRUH.IIW", "iondcat.srt"})
    sandbox.CopyFixture(std::string("examples/") + name, name);
}

// One sound block: February 2024, two days of three keys each. The check tests damage it by
// replacing exact pieces of its text, blanks included, so a change of its spacing or values breaks
// their rows.
const std::string kFixture = "tests/fixtures/inspect/sound.iiw";

// Replaces every occurrence, left to right. A `from` that does not occur leaves the text as it is,
// without a sign to the caller. `from` must not be empty, as an empty string is found at every
// place and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Runs a shell command; its standard output, and its status in `status`.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // When no shell can be started, `status` keeps the caller's value. Callers that start it at 1
  // thus read this as a failure.
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  // Reads to the end before pclose, so the command is not cut off while it still writes. The count
  // from fread is used, not a terminator, so null bytes in the output are kept.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  int raw = pclose(pipe);
  // A shell ended by a signal has no exit status; -1 stands for it, which no exit status (0 to
  // 255) can equal.
  if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// "command -v" looks the name up without running the program. The name goes into the command
// unquoted, so it must be a plain word.
bool HasProgram(const std::string& name) {
  int status = 0;
  Shell("command -v " + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

// A Python that can import `module`, or empty.
std::string PythonWith(const std::string& module) {
  // Tries the interpreter given by the build first, then the system's. `module` goes into an
  // import statement as it stands, so a list such as "xarray, netCDF4, pandas" asks for all three
  // at once.
  for (const std::string& python : {std::string(IIWG_PYTHON3), std::string("/usr/bin/python3")}) {
    // Starts as a failure, so that an empty IIWG_PYTHON3, for which no command is run, is passed
    // over and not returned as found.
    int status = 1;
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): two tries at most
    if (!python.empty()) Shell(python + " -c 'import " + module + "' 2>/dev/null", &status);
    if (status == 0) return python;
  }
  // Callers take the empty string as the sign to skip their test, or the part of it that needs
  // Python.
  return {};
}

// --help is answered wherever it stands among the options, with one text for every command, and
// before an input is opened: the sandbox is empty, so "missing.iiw" would otherwise be reported.
TEST(InspectCommandLineTest, HelpAndVersionGoToTheStandardOutput) {
  const std::string help = ReadSourceFile("tests/golden/inspect/help.txt");
  const Args helpCases[] = {{"--help"},
                            {"list", "--help"},
                            {"csv", "-c", "0", "--help"},
                            {"plot", "--help"},
                            {"codes", "--json", "--help"},
                            {"check", "--help", "missing.iiw"}};
  for (const Args& args : helpCases) {
    SCOPED_TRACE(args[0] + " " + args.back());
    ToolSandbox sandbox;
    ToolResult result = Iiwg(sandbox, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, help);
    EXPECT_EQ(result.err, "");
  }
  for (const Args& args : {Args{"--version"}, Args{"list", "--version"}}) {
    ToolSandbox sandbox;
    ToolResult result = Iiwg(sandbox, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "iiwg " IIWG_VERSION "\n");
    // The comparison above uses the same macro as the build, so it would also hold for a malformed
    // version. This one asks for three numbers with dots between them.
    EXPECT_TRUE(std::regex_match(result.out, std::regex("iiwg [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << result.out;
  }
}

// Every row must fail on its command line alone: status 1, the message on the standard error
// stream, nothing on the standard output. Rows of two kinds are mixed: usage errors, which end
// with the "Try" line, and values that do not parse, which name the value and its option instead.
TEST(InspectCommandLineTest, UsageErrorsNameTheProblemAndTouchNothing) {
  const std::string tryLine = "Try \"iiwg --help\" for help.\n";
  struct {
    Args args;
    std::string err;
  } const cases[] = {
      {{}, "iiwg: missing command.\n" + tryLine},
      {{"show", "a.iiw"}, "iiwg: unknown command \"show\".\n" + tryLine},
      {{"-x"}, "iiwg: unknown option \"-x\".\n" + tryLine},
      {{"list"}, "iiwg: no input file.\n" + tryLine},
      {{"list", "--csv", "a.iiw"}, "iiwg: unknown option \"--csv\".\n" + tryLine},
      {{"list", "--tsv", "--json", "a.iiw"},
       "iiwg: options \"--tsv\" and \"--json\" exclude each other.\n" + tryLine},
      {{"list", "--catalogue"}, "iiwg: option \"--catalogue\" needs a value.\n" + tryLine},
      {{"check", "--strict=yes", "a.iiw"},
       "iiwg: bad value \"yes\" for option \"--strict\".\n" + tryLine},
      {{"csv", "-c"}, "iiwg: option \"-c\" needs a value.\n" + tryLine},
      {{"csv", "-c", "0-", "a.iiw"},
       "EXCEPTION: invalid parse string in ParseStrintToList.\n"
       "  in the value \"0-\" of option \"-c\"\n"},
      {{"csv", "-c", "foF2-3", "a.iiw"},
       "EXCEPTION: invalid parse string in ParseStringToList.\n"
       "  in the value \"foF2-3\" of option \"-c\"\n"},
      {{"csv", "-c", "0", "-m", "foF2", "a.iiw"},
       "EXCEPTION: invalid parse string in ParseStringToList.\n"
       "  in the value \"foF2\" of option \"-m\"\n"},
      {{"codes", "a.iiw"}, "iiwg: unexpected argument \"a.iiw\".\n" + tryLine},
      {{"codes", "--tsv", "--json"},
       "iiwg: options \"--tsv\" and \"--json\" exclude each other.\n" + tryLine},
      {{"plot", "a.iiw"}, "iiwg: plot needs option \"-c\".\n" + tryLine},
      {{"list", "-", "a.iiw", "-"}, "iiwg: standard input named twice.\n" + tryLine},
      {{"plot", "-c", "0", "--", "-", "-"}, "iiwg: standard input named twice.\n" + tryLine},
      {{"plot", "-c", "0", "-m", "x", "a.iiw"},
       "EXCEPTION: invalid parse string in ParseStringToList.\n"
       "  in the value \"x\" of option \"-m\"\n"},
  };
  for (const auto& row : cases) {
    // Each argument is put in brackets, so that a row with blanks or odd values can be told apart
    // in a failure. The row without arguments gives an empty trace.
    std::string trace;
    for (const std::string& arg : row.args)
      trace += " [" + arg + "]";
    SCOPED_TRACE(trace);
    ToolSandbox sandbox;
    // The named input exists and is sound, so a failure can't come from the file. Where the
    // arguments were wrongly accepted, the run would succeed and the status would show it.
    sandbox.WriteFile("a.iiw", ReadSourceFile(kFixture));
    ToolResult result = Iiwg(sandbox, row.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(sandbox.Files(), std::vector<std::string>{"a.iiw"});
  }
}

TEST(InspectListTest, SamplesMatchTheGoldenFiles) {
  struct {
    Args options;
    const char* golden;
  } const cases[] = {
      {{}, "list.txt"},
      {{"--tsv"}, "list.tsv"},
      {{"--json"}, "list.json"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.golden);
    ToolSandbox sandbox;
    CopySamples(sandbox);
    Args args = {"list"};
    // Options go between the command and its operands, and the two samples keep one order, as the
    // golden files list Hobart before Juliusruh.
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"HOBART.IIW", "JULIUSRUH.IIW"});
    ToolResult result = Iiwg(sandbox, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, ReadSourceFile(std::string("tests/golden/inspect/") + row.golden));
    EXPECT_EQ(sandbox.Files().size(), 3u);  // nothing written beside the inputs
  }
}

// Two questions in one test: that the JSON parses with a standard reader, and where each month's
// coordinates come from. Months 1 and 3 carry theirs in the file and keep them, whatever the
// catalogue says; month 2 has none and takes the catalogue's.
TEST(InspectListTest, JsonParsesAndCompletionFollowsTheCatalogue) {
  std::string python = PythonWith("json");
  if (python.empty()) GTEST_SKIP() << "no python3";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  // A catalogue of its own, named on the command line, places Hobart elsewhere.
  sandbox.WriteFile("mine.srt", "HOBART                       1001 500\n");
  ToolResult result = Iiwg(sandbox, {"list", "--json", "--catalogue", "mine.srt", "HOBART.IIW"});
  ASSERT_EQ(result.status, 0) << result.err;
  sandbox.WriteFile("out.json", result.out);
  std::string summary = Shell(python +
                              " -c 'import json,sys; rows=json.load(open(sys.argv[1])); "
                              "print(\" \".join(\"%s:%s:%s:%s\" % (r[\"month\"], r[\"latitude\"], "
                              "r[\"longitude\"], r[\"coordinates\"]) for r in rows))' " +
                              sandbox.Path("out.json"));
  // The catalogue's 1001 and 500 come out as latitude -10.1, that is 90 - 100.1, and longitude
  // 50.0. Had the catalogue been preferred to the file, months 1 and 3 would show these numbers
  // too.
  EXPECT_EQ(summary, "1:-42.9:147.3:file 2:-10.1:50.0:catalogue 3:-42.9:147.3:file\n");
  // Not listed there at all: unknown, and no warning.
  sandbox.WriteFile("other.srt", "ATHENS                        520 235\n");
  result = Iiwg(sandbox, {"list", "--tsv", "--catalogue=other.srt", "HOBART.IIW"});
  EXPECT_EQ(result.err, "");
  // The four tabs after HOBART enclose three empty fields: station code, latitude and longitude.
  // The word "unknown" then tells where coordinates came from, before the year and the month.
  EXPECT_NE(result.out.find("\t193\tHOBART\t\t\t\tunknown\t2023\t2\t"), std::string::npos)
      << result.out;
}

// HOBART.IIW could be listed without a catalogue, but one that is named and can't be read fails
// the run. The empty standard output shows that it is read before the first row goes out.
TEST(InspectListTest, MissingNamedCatalogueEndsTheRunBeforeAnyRow) {
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ToolResult result = Iiwg(sandbox, {"list", "--catalogue", "none.srt", "HOBART.IIW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Cannot read station file none.srt: No such file or directory\n");
}

// The table needs no input: the sandbox is empty before the run and must be empty after it.
TEST(InspectCodesTest, TheTableMatchesTheGoldenFiles) {
  struct {
    Args args;
    const char* golden;
  } const cases[] = {
      {{"codes"}, "codes.txt"},
      {{"codes", "--tsv"}, "codes.tsv"},
      {{"codes", "--json"}, "codes.json"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.golden);
    ToolSandbox sandbox;
    ToolResult result = Iiwg(sandbox, row.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, ReadSourceFile(std::string("tests/golden/inspect/") + row.golden));
    EXPECT_TRUE(sandbox.Files().empty());
  }
}

// Every name the table lists selects its code, as written and in capitals.
TEST(InspectCodesTest, EveryNameListedSelectsItsCode) {
  std::string python = PythonWith("json");
  if (python.empty()) GTEST_SKIP() << "no python3";
  ToolSandbox sandbox;
  sandbox.WriteFile("codes.json", Iiwg(sandbox, {"codes", "--json"}).out);
  // Python prints the code and the name of each entry on one line. The name comes last because it
  // may hold blanks.
  std::istringstream rows(Shell(python +
                                " -c 'import json,sys; [print(r[\"ursi_code\"], r[\"name\"]) "
                                "for r in json.load(open(sys.argv[1]))]' " +
                                sandbox.Path("codes.json")));
  sandbox.WriteFile("a.iiw", ReadSourceFile(kFixture));
  int named = 0;
  std::string code, name;
  // The code is read as a word and the rest of the line as the name. std::ws takes away the blank
  // between them, which would otherwise become part of the name.
  while (rows >> code && std::getline(rows >> std::ws, name)) {
    ++named;
    std::string upper = name;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold.
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The name and the number must give the same CSV, byte for byte, from one and the same file.
    // This shows what the name selects without a list of expected rows for each characteristic.
    for (const std::string& written : {name, upper}) {
      ToolResult byName = Iiwg(sandbox, {"csv", "-c", written, "a.iiw"});
      ToolResult byCode = Iiwg(sandbox, {"csv", "-c", code, "a.iiw"});
      EXPECT_EQ(byName.status, 0) << written << ": " << byName.err;
      EXPECT_EQ(byName.out, byCode.out) << written;
    }
  }
  // Guards the loop: were the table empty or Python's output unreadable, no name would be tried
  // and the test would pass. A name added to or taken from the table changes this number.
  EXPECT_EQ(named, 62);
}

// A picture selected by name is the one selected by code; its hover texts
// give the letters' meanings.
TEST(InspectCodesTest, PlotTakesANameAndExplainsTheLetters) {
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ToolResult result = Iiwg(sandbox, {"plot", "-c", "FOF2", "-m", "6", "JULIUSRUH.IIW"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Read before the next run, because that one writes a picture of the same name,
  // JULIUSR06.00.svg: the first seven letters of the input's name, the month and the code.
  std::string byName = sandbox.ReadFile("JULIUSR06.00.svg");
  ASSERT_EQ(Iiwg(sandbox, {"plot", "-c", "0", "-m", "6", "JULIUSRUH.IIW"}).status, 0);
  EXPECT_EQ(byName, sandbox.ReadFile("JULIUSR06.00.svg"));
  EXPECT_NE(byName.find(": \"    S\"\ndescriptive S: influenced or prevented by interference or "
                        "atmospherics</title>"),
            std::string::npos);
}

// The two rows also cover the ways to write an option: short with its value apart, long with "="
// and long with its value apart. As the CSV goes to the standard output, the sandbox still holds
// its three files.
TEST(InspectCsvTest, SamplesMatchTheGoldenFiles) {
  struct {
    Args args;
    const char* golden;
  } const cases[] = {
      {{"csv", "-c", "0", "-m", "1", "HOBART.IIW"}, "hobart-foF2-01.csv"},
      {{"csv", "--stats", "--codes=0,3", "--months", "2", "HOBART.IIW", "JULIUSRUH.IIW"},
       "stats-02.csv"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.golden);
    ToolSandbox sandbox;
    CopySamples(sandbox);
    ToolResult result = Iiwg(sandbox, row.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, ReadSourceFile(std::string("tests/golden/inspect/") + row.golden));
    EXPECT_EQ(sandbox.Files().size(), 3u);
  }
}

// The number of values of every block of a file, as the reader sees them.
long ValueCount(const std::string& path) {
  // Counts with the program's own reader, block by block until a read fails. A block has one value
  // for each key and characteristic: 28 days of 24 keys are 672 keys, to be multiplied by the
  // number of characteristics.
  TextInputFile file(path.c_str());
  FromIIWG reader;
  long values = 0;
  while (!(file >> reader).fail()) {
    long keys = 0;
    // Days are numbered from 1, and so are the entries of dayKeyCounts used here.
    for (int d = 1; d <= reader.dayCount; ++d)
      keys += reader.dayKeyCounts[d];
    values += keys * reader.characteristicCount;
    // One reader object serves for the whole file, so it is cleared between blocks, after its
    // counts have been used.
    reader.Clear();
  }
  return values;
}

// Reads the CSV with Python's csv module and checks every row against its
// raw field; prints "rows MISSING LETTERS BAD".
constexpr const char* kCsvCheck = R"(
import csv, sys
rows = missing = letters = bad = 0
with open(sys.argv[1], newline="") as f:
    reader = csv.reader(f)
    header = next(reader)
    for row in reader:
        rows += 1
        r = dict(zip(header, row))
        raw = r["raw"]
        number = raw[:3].strip()
        ok = len(row) == 17 and len(raw) == 5
        ok = ok and r["value"] == (str(int(number)) if number.isdigit() else "")
        ok = ok and r["qualifier"] == raw[3].strip() and r["descriptor"] == raw[4].strip()
        ok = ok and r["station"] in ("HOBART", "JULIUSRUH") and len(r["time"]) == 8
        # Meridian 0: UT is the date and the time as they stand.
        ok = ok and r["time_utc"] == "%04d-%02d-%02dT%sZ" % (
            int(r["year"]), int(r["month"]), int(r["day"]), r["time"])
        scale, unit = r["units"].split()
        decimals = len(scale.partition(".")[2])
        physical = "%.*f" % (decimals, int(r["value"]) * float(scale)) if r["value"] else ""
        ok = ok and r["physical_value"] == physical
        ok = ok and r["physical_units"] == (unit if r["value"] else "")
        missing += r["value"] == ""
        letters += r["qualifier"] != "" or r["descriptor"] != ""
        bad += not ok
print(rows, missing, letters, bad)
)";

// The script rebuilds the value, the letters, the UT and the physical value of each row from its
// raw field and its date, and counts rows that disagree as bad. The number of rows is compared
// with a count made by the reader, so a row lost or given twice shows as well.
TEST(InspectCsvTest, PythonsCsvReaderFindsOneRowPerValue) {
  std::string python = PythonWith("csv");
  if (python.empty()) GTEST_SKIP() << "no python3";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ToolResult result = Iiwg(sandbox, {"csv", "HOBART.IIW", "JULIUSRUH.IIW"});
  ASSERT_EQ(result.status, 0) << result.err;
  sandbox.WriteFile("all.csv", result.out);
  sandbox.WriteFile("check.py", kCsvCheck);
  std::istringstream summary(
      Shell(python + " " + sandbox.Path("check.py") + " " + sandbox.Path("all.csv")));
  // If the script prints nothing, reading leaves the -1 in place and each check on these numbers
  // fails.
  long rows = -1, missing = -1, letters = -1, bad = -1;
  summary >> rows >> missing >> letters >> bad;
  EXPECT_EQ(rows,
            ValueCount(sandbox.Path("HOBART.IIW")) + ValueCount(sandbox.Path("JULIUSRUH.IIW")));
  EXPECT_EQ(bad, 0);
  // The samples must hold values without a number and values with letters, or the script's rules
  // for those two cases would not have been tried.
  EXPECT_GT(missing, 0);
  EXPECT_GT(letters, 0);
  EXPECT_EQ(result.out.find('\r'), std::string::npos);  // LF line ends
}

// Reads the CSV with read_csv's default settings. The value column must come out as floating point
// ("f"), since pandas marks missing integers as NaN, and the NaNs must be as many as the raw
// fields with blank digits.
TEST(InspectCsvTest, PandasReadsItAsItIs) {
  std::string python = PythonWith("pandas");
  if (python.empty()) GTEST_SKIP() << "pandas is not installed (Debian: python3-pandas)";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ToolResult result = Iiwg(sandbox, {"csv", "-c", "0,3", "HOBART.IIW"});
  ASSERT_EQ(result.status, 0) << result.err;
  sandbox.WriteFile("h.csv", result.out);
  std::string summary =
      Shell(python +
            " -c 'import pandas,sys; t=pandas.read_csv(sys.argv[1]); "
            "blank=t[\"raw\"].str[:3].str.strip()==\"\"; "
            "print(len(t), t[\"value\"].dtype.kind, int(t[\"value\"].isna().sum()) == "
            "int(blank.sum()), int(blank.sum()) > 0, t[\"time\"].iloc[25])' " +
            sandbox.Path("h.csv"));
  // Codes 0 and 3 hold half of the values in this sample. Row 25, counted from 0, is 24 + 1: one
  // run of 24 hourly rows is over, and the second hour of the next run is 01:00:00.
  EXPECT_EQ(summary,
            std::to_string(ValueCount(sandbox.Path("HOBART.IIW")) / 2) + " f True True 01:00:00\n");
}

// Made by tools/iiwggen: "--meridian 150 --station HOBART --year 2024
// --months 1 --days 1 --codes 0,3" and "--meridian -75 --station BOULDER
// --year 2023 --months 12 --codes 0": the first day of a year east of
// Greenwich, the last of a year west of it.
constexpr const char* kMeridianFixtures[] = {"tests/fixtures/inspect/meridian_150.iiw",
                                             "tests/fixtures/inspect/meridian_minus_75.iiw"};

// Reads time_utc as UTC dates and checks each against the station's date
// and time less meridian x 4 minutes, and the physical values against the
// units texts; prints what it found.
constexpr const char* kUtcCheck = R"(
import pandas, sys
for name in sys.argv[1:]:
    t = pandas.read_csv(name, parse_dates=["time_utc"])
    local = pandas.to_datetime(
        t.year.astype(str) + "-" + t.month.astype(str) + "-" + t.day.astype(str) + " " + t.time,
        utc=True)
    expected = local - pandas.to_timedelta(t.meridian * 4, unit="min")
    scale = t.units.str.split().str[0].astype(float)
    print(t.meridian.iloc[0], str(t.time_utc.dtype), bool((t.time_utc == expected).all()),
          t.time_utc.min().isoformat(), t.time_utc.max().isoformat(),
          sorted(t.time_utc.dt.year.unique().tolist()),
          bool(((t.physical_value - t.value * scale).abs() < 1e-9)[t.value.notna()].all()),
          bool((t.physical_value.isna() == t.value.isna()).all()), int(t.value.isna().sum()) > 0,
          sorted(t.physical_units.dropna().unique().tolist()))
)";

// The shift must change the date, month and year where it crosses midnight. Meridian 150 means 150
// x 4 = 600 minutes, so midnight on 1 January 2024 becomes 14:00 on 31 December 2023. Meridian -75
// adds 5 hours, so 23:00 on 31 December 2023 becomes 04:00 on 1 January 2024.
TEST(InspectCsvTest, PandasReadsTheTimesAsUtcAcrossAYearEnd) {
  std::string python = PythonWith("pandas");
  if (python.empty()) GTEST_SKIP() << "pandas is not installed (Debian: python3-pandas)";
  ToolSandbox sandbox;
  std::string files;
  for (const char* fixture : kMeridianFixtures) {
    // The part after the last slash, such as "meridian_150.iiw": the sandbox gets the fixture
    // without its directories.
    std::string name = fixture + std::string(fixture).rfind('/') + 1;
    sandbox.CopyFixture(fixture, name);
    ToolResult result = Iiwg(sandbox, {"csv", name});
    ASSERT_EQ(result.status, 0) << result.err;
    sandbox.WriteFile(name + ".csv", result.out);
    // The files are passed in the order of the fixtures, as the script prints one line for each
    // and the lines are compared in that order.
    files += " " + sandbox.Path(name + ".csv");
  }
  sandbox.WriteFile("check.py", kUtcCheck);
  EXPECT_EQ(Shell(python + " " + sandbox.Path("check.py") + files),
            "150 datetime64[ns, UTC] True 2023-12-31T14:00:00+00:00 2024-01-01T13:00:00+00:00 "
            "[2023, 2024] True True True ['MHz']\n"
            "-75 datetime64[ns, UTC] True 2023-12-01T05:00:00+00:00 2024-01-01T04:00:00+00:00 "
            "[2023, 2024] True True True ['MHz']\n");
}

// Each row makes one change to the sound fixture and gives what check must say of it. Warnings go
// to the standard output and leave the status at 0; a block that can't be read goes to the
// standard error stream and makes it 1. The splitter then reads the same file and must give the
// same report.
TEST(InspectCheckTest, EachWarningAndReaderErrorWithItsLine) {
  const std::string sound = ReadSourceFile(kFixture);
  struct {
    const char* name;
    std::string find;     // in the sound fixture
    std::string replace;  // by this
    // What check prints: its warnings, then one closing line for the file. In the "key total" row
    // the day counts 3 and 3 add up to 6 while the header is made to say 7.
    std::string out;
    std::string err;
    // Without --strict. A row that has warnings and 0 here must end with 1 when --strict is given.
    int status;
    // What the splitter reports, selecting every characteristic, where it
    // is not `err`.
    std::string splitter = "";
  } const cases[] = {
      {"sound", "", "", "f.iiw: 1 block, ok\n", "", 0},
      {"key total", "   3   6   3   3", "   3   7   3   3",
       "f.iiw:2: warning: key total 7 differs from the sum of the day counts, 6\n"
       "f.iiw: 1 block, 1 warning\n",
       "", 0},
      {"keys", "     0 10000 20000     0 10000 20000", "     0 10000 20000     0 10000 10000",
       "f.iiw:7: warning: keys of day 2 are not ascending\nf.iiw: 1 block, 1 warning\n", "", 0},
      {"days", "2024   2   2", "2023   2  29",
       "f.iiw:2: warning: 29 days do not fit month 2 of 2023\nf.iiw: 1 block, 1 warning\n", "", 0},
      {"leap day", "2024   2   2", "2024   2  29", "f.iiw: 1 block, ok\n", "", 0},
      {"31 in June", "2024   2   2", "2024   6  31",
       "f.iiw:2: warning: 31 days do not fit month 6 of 2024\nf.iiw: 1 block, 1 warning\n", "", 0},
      {"month", "2024   2   2", "2024  13   2",
       "f.iiw:2: warning: month 13 is outside 1 to 12\nf.iiw: 1 block, 1 warning\n", "", 0},
      // Refused as the split refuses it, the warnings before it written.
      {"name", "   M3000F2       h'F", "      foF2       h'F",
       "f.iiw:6: warning: code 3 of foF2 differs from the standard code 0\n"
       "f.iiw: failed after 0 blocks\n",
       "EXCEPTION: characteristic name repeated in ReadValues.\n  while reading f.iiw, line 14\n",
       1},
      {"statistics line", "030  031  032  ", "035  033  03",
       "f.iiw:10: warning: statistics line ends inside a field\nf.iiw: 1 block, 1 warning\n", "",
       0},
      {"code", "000316", "000416",
       "f.iiw:6: warning: code 4 of M3000F2 differs from the standard code 3\n"
       "f.iiw: 1 block, 1 warning\n",
       "", 0},
      {"value", "101UF    A102", "101U?    A1.2",
       "f.iiw:8: warning: value field \"101U?\" is neither five blanks nor digits plus letters\n"
       "f.iiw:8: warning: value field \"1.2  \" is neither five blanks nor digits plus letters\n"
       "f.iiw: 1 block, 2 warnings\n",
       "", 0},
      {"cut off", "004  \n005  \n006  \n", "004  \n", "f.iiw: failed after 0 blocks\n",
       "EXCEPTION: input ends inside a block in ReadBlock.\n  while reading f.iiw, line 26\n", 1},
      {"cut off in a value line",
       "300  301  302  303  304  305  \n301  \n006  \n\n\n\n\n250  251  252  253S 254  255  \n001  "
       "\n002  \n003  \n004  \n005  \n006  \n",
       "300  301  30", "f.iiw: failed after 0 blocks\n",
       "EXCEPTION: input ends inside a block in ReadBlock.\n  while reading f.iiw, line 15\n", 1},
      {"key that is no number", "     0 10000 20000     0", "     0 10000 20000     O",
       "f.iiw: failed after 0 blocks\n",
       "EXCEPTION: invalid key in ReadKeys.\n  while reading f.iiw, line 7\n", 1},
      {"day count that is no number", "   3   3 ", "   3  3- ", "f.iiw: failed after 0 blocks\n",
       "EXCEPTION: invalid number in ReadHeader.\n  while reading f.iiw, line 2\n", 1},
      {"short counts", "   3   3 ", "   3\n", "f.iiw: failed after 0 blocks\n",
       "EXCEPTION: start index out of range in String::SubString().\n"
       "  while reading f.iiw, line 2\n",
       1},
      {"short values", "250  251  252  253S 254  255  ", "250  251  252  253S 25",
       "f.iiw: failed after 0 blocks\n",
       "EXCEPTION: end index out of range in String::SubString().\n"
       "  while reading f.iiw, line 22\n",
       1},
      {"too many days", "2024   2   2", "2024   2  32", "f.iiw: failed after 0 blocks\n",
       "EXCEPTION: number of days out of range in ReadHeader.\n  while reading f.iiw, line 2\n", 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::string text = sound;
    if (!row.find.empty()) {
      // The first occurrence alone is changed, so `find` must be long enough to hit the place that
      // is meant.
      std::string::size_type at = text.find(row.find);
      // If the fixture changes and the piece is gone, the test stops here; otherwise the row would
      // test the sound file under a wrong name.
      ASSERT_NE(at, std::string::npos);
      text.replace(at, row.find.size(), row.replace);
    }
    ToolSandbox sandbox;
    sandbox.WriteFile("f.iiw", text);
    ToolResult result = Iiwg(sandbox, {"check", "f.iiw"});
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    // Looked at before the splitter runs in the same sandbox, so it speaks of check alone.
    EXPECT_EQ(sandbox.Files(), std::vector<std::string>{"f.iiw"});
    // The splitter, selecting every characteristic, reads it alike.
    std::string split = Shell("cd " + sandbox.Dir() + " && TMPDIR=" + sandbox.TempDir() + " " +
                              kSplitterProgram + " all 13 f.iiw 2>&1");
    // The splitter prints a progress line for each input, which iiwg does not; what follows it
    // must be check's own report. For rows that have just warnings nothing follows, as a split
    // without --strict does not give them. Month 13 keeps blocks of other months from being
    // written.
    EXPECT_EQ(split, Progress("f.iiw") + (row.splitter.empty() ? row.err : row.splitter));
    EXPECT_EQ(result.status, row.status);
    // With --strict, a warning fails the run too.
    ToolResult strict = Iiwg(sandbox, {"check", "--strict", "f.iiw"});
    // --strict changes the status, not the text. The word "warning" in the output decides: the
    // "key total" row goes from 0 to 1, "leap day" stays at 0, and a refused file stays at 1.
    EXPECT_EQ(strict.out, result.out);
    EXPECT_EQ(strict.status, result.out.find("warning") != std::string::npos ? 1 : row.status);
  }
}

// The lines the split ends with where an input's contents, or a read of it,
// stop it: each report and its context line.
std::string RefusalLines(const std::string& err) {
  // Drops progress lines, warnings and the like, so that the splitter's error stream can be
  // compared with that of check, or with its own of another run. Text without a report gives an
  // empty string.
  std::istringstream lines(err);
  std::string refusal;
  bool context = false;
  for (std::string line; std::getline(lines, line);) {
    bool report = line.rfind("EXCEPTION: ", 0) == 0 || line.rfind("Cannot read input file", 0) == 0;
    if (report || (context && line.rfind("  while reading ", 0) == 0)) refusal += line + '\n';
    // A context line counts just when the line before it was a report, so a "while reading" line
    // elsewhere is not taken.
    context = report;
  }
  return refusal;
}

// Every fuzzed and every damaged file, and a block that only the writer
// refuses: more keys than a counts line holds, after one that is sound.
std::vector<std::pair<std::string, std::string>> CheckedInputs() {
  // Each file is named with its directory, for the trace and for ReadSourceFile. The order is the
  // one the directory gives, which is not fixed, so callers must not rest on it.
  std::vector<std::pair<std::string, std::string>> inputs;  // name, bytes
  for (const char* dir : {"fuzz/corpus", "tests/fixtures", "tests/fixtures/damaged"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(IIWGSTRIP_SOURCE_DIR) + "/" + dir)) {
      // The iterator does not go into subdirectories and this line passes over them, which is why
      // tests/fixtures/damaged is listed beside its parent.
      if (!entry.is_regular_file()) continue;
      std::string name = std::string(dir) + "/" + entry.path().filename().string();
      inputs.emplace_back(name, ReadSourceFile(name));
    }
  }
  // The second block has 31 x 323 = 10013 keys, five digits, where the header's count fields are
  // four characters wide. The first has 31 x 322 = 9982 and fits.
  inputs.emplace_back("10013 keys", BlockOfKeys(1, 31, 322) + BlockOfKeys(2, 31, 323));
  return inputs;
}

// The split of IN.IIW in `sandbox`, which holds no station files, writing
// nothing: its status and its standard error stream.
ToolResult DrySplit(const ToolSandbox& sandbox, const std::string& options) {
  ToolResult result;
  // The order of the redirections matters: the error stream is first sent to the pipe, then the
  // standard output is thrown away. The other way round both would be lost. `options` goes into
  // the command as it stands and may be empty.
  result.err = Shell("cd " + sandbox.Dir() + " && TMPDIR=" + sandbox.TempDir() + " " +
                         kSplitterProgram + " -n " + options + " all all IN.IIW 2>&1 >/dev/null",
                     &result.status);
  return result;
}

// The lines of `text` that hold `piece`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& piece) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(piece) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// check refuses what the split refuses, with the same report, and says
// nothing else on the standard error stream.
TEST(InspectCheckTest, RefusesExactlyWhatTheSplitRefuses) {
  const auto inputs = CheckedInputs();
  // The inputs come from directories. Should these be moved or emptied, the loop below would have
  // little to test, and this line stops it.
  ASSERT_GT(inputs.size(), 100u);
  int refused = 0;
  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(name);
    ToolSandbox sandbox;
    sandbox.WriteFile("IN.IIW", bytes);
    ToolResult split = DrySplit(sandbox, "");
    ToolResult check = Iiwg(sandbox, {"check", "IN.IIW"});
    EXPECT_EQ(check.status, split.status);
    // Compared whole on check's side and filtered on the split's: check may add nothing of its
    // own, neither progress nor warnings, to the error stream.
    EXPECT_EQ(check.err, RefusalLines(split.err));
    // Works as a count because a run's status is 0 or 1.
    refused += split.status;
  }
  // Both kinds are among them.
  EXPECT_GT(refused, 10);
  EXPECT_LT(refused, static_cast<int>(inputs.size()) - 10);
}

// With --strict the split stops at the first block that check warns about,
// with check's warnings of that block; a file check passes splits as
// without.
TEST(InspectCheckTest, TheStrictSplitStopsAtTheFirstBlockWithWarnings) {
  const std::string fails = "EXCEPTION: block fails the checks in ReadBlock.";
  int failed = 0;
  for (const auto& [name, bytes] : CheckedInputs()) {
    SCOPED_TRACE(name);
    ToolSandbox sandbox;
    sandbox.WriteFile("IN.IIW", bytes);
    ToolResult strict = DrySplit(sandbox, "--strict");
    ToolResult check = Iiwg(sandbox, {"check", "IN.IIW"});
    // check goes through the whole file and gives the warnings of each block it reads; the strict
    // split gives those of the block it stops at. The second list must therefore be the beginning
    // of the first.
    std::vector<std::string> warnings = LinesWith(check.out, ": warning: ");
    std::vector<std::string> given = LinesWith(strict.err, ": warning: ");
    // Needed before the comparison below, which walks through `warnings` for as many steps as
    // `given` has and would otherwise run past its end.
    ASSERT_LE(given.size(), warnings.size());
    EXPECT_TRUE(std::equal(given.begin(), given.end(), warnings.begin()));
    std::string refusal = RefusalLines(strict.err);
    // The refusal is the one that --strict brings, not a reader's error. The other branch takes
    // files that pass and files that the reader refuses.
    if (refusal.rfind(fails, 0) == 0) {
      ++failed;
      EXPECT_EQ(strict.status, 1);
      ASSERT_FALSE(given.empty());
      // The block's warnings all, and none of a later block.
      if (given.size() < warnings.size()) {
        // The number after the last ", line ", which is 7 characters long: the line where the
        // split stopped. std::stoi ends at the line's end.
        int last = std::stoi(refusal.substr(refusal.rfind(", line ") + 7));
        // The first warning that the split did not give. Its line, the number after the first
        // colon in "IN.IIW:2: warning:", must lie beyond the block that failed; if not, the split
        // has left out a warning of that block.
        const std::string& next = warnings[given.size()];
        EXPECT_GT(std::stoi(next.substr(next.find(':') + 1)), last) << next;
      }
    } else {
      EXPECT_TRUE(given.empty());
      // Without a failed check, --strict must not show at all: same status and same messages as a
      // plain split of the file.
      ToolResult plain = DrySplit(sandbox, "");
      EXPECT_EQ(strict.status, plain.status);
      EXPECT_EQ(strict.err, plain.err);
      // Warned about in a block that the reader refuses before its end.
      if (!warnings.empty()) {
        // check warned, yet the split did not stop for it. That can be so when the reader refused
        // the very block, and then the run has failed for that reason.
        EXPECT_EQ(strict.status, 1);
      }
    }
  }
  EXPECT_GT(failed, 5);  // the property is put to the test
}

// Covers an input that does not open, one that breaks off in its second block and one with two
// sound blocks. The block count in the closing line is of those read whole, and the line number in
// the report runs on through the file and does not start again with each block.
TEST(InspectCheckTest, GoesOnAfterAFileThatDoesNotRead) {
  ToolSandbox sandbox;
  std::string sound = ReadSourceFile(kFixture);
  sandbox.WriteFile("good.iiw", sound + sound);
  sandbox.WriteFile("cut.iiw", sound + sound.substr(0, 200));
  ToolResult result = Iiwg(sandbox, {"check", "missing.iiw", "cut.iiw", "good.iiw"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "missing.iiw: failed after 0 blocks\n"
            "cut.iiw: failed after 1 block\n"
            "good.iiw: 2 blocks, ok\n");
  EXPECT_EQ(result.err,
            "Cannot open input file missing.iiw: No such file or directory\n"
            "EXCEPTION: input ends inside a block in ReadBlock.\n"
            "  while reading cut.iiw, line 31\n");
}

// Each command on a file the splitter cannot read reports as the splitter
// does, and goes on with the next file.
TEST(InspectCommandsTest, DamagedFilesAreReportedAndPassed) {
  std::string sound = ReadSourceFile(kFixture);
  for (const char* command : {"list", "csv", "plot"}) {
    SCOPED_TRACE(command);
    ToolSandbox sandbox;
    sandbox.WriteFile("cut.iiw", sound.substr(0, 100));
    sandbox.WriteFile("good.iiw", sound);
    Args args = {command};
    // plot does not run without -c, so it gets one; the other two commands take all
    // characteristics.
    if (std::string(command) == "plot") args.insert(args.end(), {"-c", "0"});
    args.insert(args.end(), {"cut.iiw", "good.iiw"});
    ToolResult result = Iiwg(sandbox, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "EXCEPTION: input ends inside a block in ReadBlock.\n"
              "  while reading cut.iiw, line 2\n");
    // A piece of output that can come from good.iiw alone, which shows that the run went on after
    // the damaged input. plot writes to a file instead, so nothing special is looked for in its
    // output.
    EXPECT_NE(result.out.find(std::string(command) == "csv"    ? "SOUND STATION,XY123,150,2024,2,1,"
                              : std::string(command) == "list" ? "good.iiw       1  SOUND"
                                                               : ""),
              std::string::npos)
        << result.out;
  }
}

// The standard input ("-") and a gzip-compressed copy read as the plain
// file does, for every command, but for the name: "-" where the file is
// named, and "stdin" in the names of pictures. Corrupt compressed data are
// reported as a read that failed.
TEST(InspectCommandsTest, StandardInputAndCompressedFilesReadAsThePlainFile) {
  const std::string hobart = ReadSourceFile("examples/HOBART.IIW");
  const std::string compressed = Gzip(hobart);
  const std::vector<Args> commands = {{"list", "--tsv"},
                                      {"list", "--json"},
                                      {"check"},
                                      {"csv", "-c", "0", "-m", "2"},
                                      {"plot", "-c", "0"}};
  struct Form {
    const char* what;
    const char* operand;
    // Without a value the run gets no standard input of its own, and the operand is the name of a
    // file.
    std::optional<std::string> standardInput;
  } const forms[] = {
      {"the standard input", "-", hobart},
      {"compressed", "HOBART.IIW.gz", std::nullopt},
      {"compressed on the standard input", "-", compressed},
  };
  for (const Args& command : commands) {
    ToolSandbox plain;
    CopySamples(plain);
    Args args = command;
    args.emplace_back("HOBART.IIW");
    // The plain run is made once for each command, in a sandbox of its own, so its pictures are
    // still there when those of each form are compared with them.
    const ToolResult expected = Iiwg(plain, args);
    ASSERT_EQ(expected.status, 0) << command[0] << ": " << expected.err;
    for (const Form& form : forms) {
      SCOPED_TRACE(command[0] + " " + command.back() + ", " + form.what);
      ToolSandbox sandbox;
      CopySamples(sandbox);
      sandbox.WriteFile("HOBART.IIW.gz", compressed);
      ToolOptions options = IiwgOptions();
      options.standardInput = form.standardInput;
      // Takes the place of the plain file's name, which was added as the last argument.
      args.back() = form.operand;
      ToolResult result = sandbox.Run(args, options);
      EXPECT_EQ(result.status, 0);
      // The name is replaced with its extension, so the station name HOBART, which stands in the
      // same output, is left alone.
      EXPECT_EQ(result.out, Replaced(expected.out, "HOBART.IIW", form.operand));
      EXPECT_EQ(result.err, Replaced(expected.err, "HOBART.IIW", form.operand));
      if (command[0] != "plot") continue;
      // The .gz ending does not reach the pictures' names: HOBART.IIW.gz gives HOBART01.00.svg,
      // just as HOBART.IIW does.
      std::string base = form.standardInput ? "stdin" : "HOBART";
      for (const char* month : {"01", "02", "03"}) {
        std::string picture = std::string("HOBART") + month + ".00.svg";
        EXPECT_EQ(sandbox.ReadFile(base + month + ".00.svg"), plain.ReadFile(picture)) << picture;
      }
    }
  }
  ToolSandbox sandbox;
  // Half of the compressed bytes: the data begin well and break off. The sound file after it must
  // still be checked.
  sandbox.WriteFile("CUT.IIW.gz", compressed.substr(0, compressed.size() / 2));
  sandbox.WriteFile("HOBART.IIW", hobart);
  ToolResult result = Iiwg(sandbox, {"check", "CUT.IIW.gz", "HOBART.IIW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Cannot read input file CUT.IIW.gz: corrupt compressed data\n");
  EXPECT_NE(result.out.find("HOBART.IIW: 3 blocks"), std::string::npos) << result.out;
}

// Runs iiwg with its standard output a pipe whose reader has gone.
int RunIntoClosedPipe(const Args& args, const std::string& dir, bool ignoreSigpipe,
                      std::string& err) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  // Closed before the fork, so that no process holds the reading end. The child's first write to
  // the pipe then fails, without a race against a reader that is about to go.
  close(pipeFds[0]);
  // Must be an absolute path: the child opens it after it has changed to `dir`.
  std::string errPath = dir + "/.err";
  pid_t pid = fork();
  if (pid == 0) {
    // Set in both cases, because a program started by execv inherits whether a signal is ignored,
    // and the test runner's own setting would otherwise decide.
    signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
    if (chdir(dir.c_str()) != 0 || dup2(pipeFds[1], 1) < 0 ||
        !freopen(errPath.c_str(), "w", stderr)) {
      // _exit and not exit, so that the child does not write out buffers copied from the test
      // runner or run its exit handlers. 126 tells a failed preparation from 127, a program that
      // could not be started.
      _exit(126);
    }
    // The pointers lead into `args`, which lives until execv replaces the process. The list must
    // end with a null pointer.
    std::vector<char*> argv = {const_cast<char*>("iiwg")};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(kInspectProgram, argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  int status = 0;
  // The error file is read after the child has ended, when all it had to say is in it.
  waitpid(pid, &status, 0);
  FILE* f = std::fopen(errPath.c_str(), "r");
  err.clear();
  if (f != nullptr) {
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      err.append(buffer, n);
    std::fclose(f);
  }
  // A death by signal is given as shells do it, 128 plus the signal's number, so it can't be
  // mistaken for the program's own 0 or 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// With the default setting the write kills iiwg by SIGPIPE. With the signal ignored the write
// returns an error, and iiwg must end with status 1. In both cases it must print no message,
// unlike for a full disk.
TEST(InspectCommandsTest, AClosedStandardOutputEndsTheRunQuietly) {
  ToolSandbox sandbox;
  CopySamples(sandbox);
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "SIGPIPE ignored" : "SIGPIPE default");
    std::string err;
    int status = RunIntoClosedPipe({"csv", "JULIUSRUH.IIW"}, sandbox.Dir(), ignore, err);
    EXPECT_EQ(status, ignore ? 1 : 128 + SIGPIPE);
    EXPECT_EQ(err, "");
  }
}

TEST(InspectCommandsTest, AFullDiskIsReported) {
  // /dev/full takes the open and refuses each write with "No space left on device", which gives a
  // full disk without filling one.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  int status = 0;
  std::string err =
      Shell("cd " + sandbox.Dir() + " && " + kInspectProgram + " csv HOBART.IIW 2>&1 >/dev/full",
            &status);
  EXPECT_EQ(status, 1);
  // The shell starts the program by its path, so the message begins with that path and not with
  // "iiwg".
  EXPECT_EQ(err, std::string(kInspectProgram) +
                     ": cannot write the standard output: No space left on device\n");
}

// A stream closed at the start is held by /dev/null, yet writes to it fail
// as on the closed descriptor; and no picture takes its place.
TEST(InspectCommandsTest, ClosedStandardStreamsFailAsClosedAndPicturesStayWhole) {
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ToolOptions closedOut = IiwgOptions();
  // The standard error stream stays open here, to carry the message that is checked.
  closedOut.closedDescriptors = {0, 1};
  ToolResult result = sandbox.Run({"list", "HOBART.IIW"}, closedOut);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "iiwg: cannot write the standard output: Bad file descriptor\n");

  ASSERT_EQ(Iiwg(sandbox, {"plot", "-c", "0", "-m", "1", "-o", ".", "HOBART.IIW"}).status, 0);
  // A picture made with all streams open, to compare with the one made below while they are
  // closed.
  const std::string picture = sandbox.ReadFile("HOBART01.00.svg");
  ToolOptions allClosed = closedOut;
  // A newly opened file gets the lowest free descriptor. With 0, 1 and 2 free, a picture could
  // land on one of them and take in text meant for a standard stream; the comparison of bytes
  // would show it.
  allClosed.closedDescriptors = {0, 1, 2};
  sandbox.WriteFile("maps/.keep", "");
  result = sandbox.Run({"plot", "-c", "0", "-m", "1", "-o", "maps", "HOBART.IIW"}, allClosed);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(sandbox.ReadFile("maps/HOBART01.00.svg"), picture);
  // A message to the closed standard error stream is lost, and the status
  // says so.
  result = sandbox.Run({"check", "missing.iiw"}, allClosed);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
}

// Each man page's usage errors, as groff renders them, are what the command
// prints: NAME, OPT and VALUE stand for the program, the option and its value.
TEST(ManPagesTest, UsageErrorsReadAsTheCommandsPrintThem) {
  if (!HasProgram("groff")) GTEST_SKIP() << "groff missing";
  struct Page {
    const char* source;
    const char* program;
    const char* binary;
    Args before;  // the arguments before the options
  };
  // `program` is the name that a page puts for NAME, `binary` the path that is run. iiwg gets the
  // command "list" first, since it takes its options after a command.
  const Page pages[] = {{"strip/iiwgstrip.1", "iiwgstrip", kSplitterProgram, {}},
                        {"inspect/iiwg.1", "iiwg", kInspectProgram, {"list"}}};
  struct Usage {
    Args args;
    std::string option;
    std::string value;
  };
  // iiwg has no -j: that one is an unknown option there.
  const Usage usages[] = {{{"--bogus", "0", "0", "x"}, "--bogus", ""},
                          {{"-o"}, "-o", ""},
                          {{"-j", "0", "0", "0", "x"}, "-j", "0"}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.source);
    // The options passed on by -P make plain text of the page, without escape sequences for bold
    // or underline, which would break the comparison of lines. groff's own messages are taken in,
    // so that they show when too few lines are found.
    std::string rendered = Shell(std::string("groff -man -Tutf8 -P-cbou ") + IIWGSTRIP_SOURCE_DIR +
                                 "/" + page.source + " 2>&1");
    std::vector<std::string> templates;
    std::istringstream lines(rendered);
    for (std::string line; std::getline(lines, line);) {
      // Takes off the page's indentation. In a line of blanks nothing else is found, and the whole
      // line is erased.
      line.erase(0, line.find_first_not_of(' '));
      if (line.find("OPT") != std::string::npos) templates.push_back(line);
    }
    ASSERT_GE(templates.size(), 3U) << rendered;
    for (const Usage& usage : usages) {
      SCOPED_TRACE(usage.args[0]);
      std::string command = page.binary;
      for (const std::string& arg : page.before)
        command += " " + arg;
      for (const std::string& arg : usage.args)
        command += " " + arg;
      int status = 0;
      // The error stream alone, as in the order of the redirections: first to the pipe, then the
      // standard output away.
      std::string printed = Shell(command + " 2>&1 >/dev/null", &status);
      EXPECT_EQ(status, 1);
      printed = printed.substr(0, printed.find('\n'));
      ASSERT_TRUE(printed.starts_with(page.binary)) << printed;
      // The message begins with the path by which the shell started the program, while the page
      // uses the short name. The check before it makes sure that the path is there to be replaced.
      printed.replace(0, std::strlen(page.binary), page.program);
      bool quoted = false;
      // A copy of each line, so that the placeholders are still there for the next usage. A
      // message fits if one line equals it: NAME: unknown option "OPT". becomes iiwg: unknown
      // option "--bogus". for the first usage.
      for (std::string text : templates) {
        for (auto [from, to] : {std::pair<std::string, std::string>{"NAME", page.program},
                                {"OPT", usage.option},
                                {"VALUE", usage.value}}) {
          // Searches from the start each time, so no value put in may contain the placeholder it
          // replaces, or the loop would not end.
          for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
        }
        quoted = quoted || text == printed;
      }
      EXPECT_TRUE(quoted) << printed << "\nis not among:\n" << testing::PrintToString(templates);
    }
  }
}

// The attribute `name` of the first element that has one.
std::string Attribute(const std::string& svg, const std::string& name) {
  std::smatch match;
  // The blank before the name keeps "width" from being found inside "stroke-width". Without a
  // match the result is empty, which std::stoi would answer with an exception.
  if (!std::regex_search(svg, match, std::regex(" " + name + "=\"([^\"]*)\""))) return {};
  return match[1];
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  // Goes on one character after each hit, so overlapping occurrences count as well.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

TEST(InspectPlotTest, OneWellFormedPictureForEachCharacteristicAndMonth) {
  ToolSandbox sandbox;
  CopySamples(sandbox);
  // Two characteristics and two months give four pictures, each named by the input, the month and
  // the code: HOBART02.16.svg is February's code 16.
  ToolResult result = Iiwg(sandbox, {"plot", "-c", "0,16", "-m", "1-2", "HOBART.IIW"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(sandbox.Files(),
            (std::vector<std::string>{"HOBART.IIW", "HOBART01.00.svg", "HOBART01.16.svg",
                                      "HOBART02.00.svg", "HOBART02.16.svg", "JULIUSRUH.IIW",
                                      "iondcat.srt"}));
  std::string svg = sandbox.ReadFile("HOBART02.00.svg");
  // A cell for each day and hour of February: 28 x 24 = 672.
  EXPECT_EQ(Count(svg, "<rect class=\"cell\""), 28 * 24);
  EXPECT_NE(svg.find("HOBART, February 2023, foF2 (URSI code 0)"), std::string::npos);
  EXPECT_EQ(svg.find('\r'), std::string::npos);

  // Into a directory, with the split's naming.
  sandbox.WriteFile("maps/.keep", "");
  result = Iiwg(sandbox, {"plot", "-c", "42", "-o", "maps", "JULIUSRUH.IIW"});
  EXPECT_EQ(result.status, 0);
  // Three samples and four pictures make 7, then maps/.keep, then one picture for each of
  // Juliusruh's 12 months.
  EXPECT_EQ(sandbox.Files().size(), 7u + 1 + 12);
  EXPECT_NE(sandbox.ReadFile("maps/JULIUSR06.42.svg").find("fmin"), std::string::npos);

  // A directory that is not there ends the run at the first picture.
  result = Iiwg(sandbox, {"plot", "-c", "0", "--output=none", "HOBART.IIW", "JULIUSRUH.IIW"});
  // A missing directory is not a fault of one input: one message, for the first picture, and the
  // second input is not tried. The number of files must not have changed.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Cannot write output file none/HOBART01.00.svg: No such file or directory\n");
  EXPECT_EQ(sandbox.Files().size(), 7u + 1 + 12);

  std::string python = PythonWith("xml.etree.ElementTree");
  // Stands last because skipping ends the test here; what comes before is tested without Python
  // too.
  if (python.empty()) GTEST_SKIP() << "no python3 to parse the SVG";
  int status = 1;
  std::string parsed =
      Shell(python +
                " -c 'import sys,xml.etree.ElementTree as E; "
                "r=E.parse(sys.argv[1]).getroot(); "
                "print(r.tag, len([e for e in r.iter() if e.get(\"class\")==\"cell\"]))' " +
                sandbox.Path("HOBART02.00.svg"),
            &status);
  EXPECT_EQ(status, 0);
  // ElementTree puts the namespace in braces before the tag, so this checks the root's namespace
  // as well as the number of cells.
  EXPECT_EQ(parsed, "{http://www.w3.org/2000/svg}svg " + std::to_string(28 * 24) + "\n");
}

// The width and height a PNG's header declares.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& png) {
  // Reads four bytes, the highest first: 00 00 03 20 is 3 x 256 + 32 = 800. The cast keeps bytes
  // of 128 and above from being taken as negative. Bytes beyond the end are left out, so an empty
  // file gives 0.
  auto at = [&](std::size_t i) {
    std::uint32_t n = 0;
    for (std::size_t k = i; k < i + 4 && k < png.size(); ++k)
      n = n << 8 | static_cast<unsigned char>(png[k]);
    return n;
  };
  // A PNG begins with 8 bytes of signature, then 4 of length and 4 of type for its first chunk.
  // The width follows at 16 and the height at 20.
  return {at(16), at(20)};
}

// A picture renders at the size it declares; its curve is the closing lines
// as `csv --stats` reads them, and `--no-curve` leaves it out.
TEST(InspectPlotTest, ThePictureRendersAndItsCurveIsTheClosingLines) {
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ASSERT_EQ(Iiwg(sandbox, {"plot", "-c", "0,16", "-m", "2", "-o", ".", "HOBART.IIW"}).status, 0);
  for (const char* name : {"HOBART02.00.svg", "HOBART02.16.svg"}) {
    std::string svg = sandbox.ReadFile(name);
    EXPECT_EQ(Count(svg, "<title>day "), 28 * 24) << name;
    // Without the converter the checks that need no rendering still run.
    if (!HasProgram("rsvg-convert")) continue;
    int status = 1;
    Shell("rsvg-convert -o " + sandbox.Path("out.png") + " " + sandbox.Path(name), &status);
    ASSERT_EQ(status, 0) << name;
    auto [width, height] = PngSize(sandbox.ReadFile("out.png"));
    EXPECT_EQ(std::to_string(width), Attribute(svg, "width")) << name;
    EXPECT_EQ(std::to_string(height), Attribute(svg, "height")) << name;
  }
  // foF2 in MHz, h'F in km, on the one key axis of a station at meridian 0.
  std::string svg = sandbox.ReadFile("HOBART02.00.svg");
  EXPECT_NE(svg.find(">foF2 in MHz</text>"), std::string::npos);
  EXPECT_NE(svg.find(">hour (UT)</text>"), std::string::npos);
  EXPECT_NE(sandbox.ReadFile("HOBART02.16.svg").find(">h&apos;F in km</text>"), std::string::npos);

  ToolResult stats = Iiwg(sandbox, {"csv", "--stats", "-c", "0", "-m", "2", "HOBART.IIW"});
  ASSERT_EQ(stats.status, 0);
  std::vector<std::string> expected;
  std::istringstream rows(stats.out);
  std::string row;
  // Takes a row apart by its 17 columns: 5 skipped, the statistic, the hour, 8 skipped, the
  // physical value and its unit. A row whose value is blank does not match, so no point is
  // expected for it.
  const std::regex line(
      "^(?:[^,]*,){5}(median|upper_quartile|lower_quartile|upper_decile|"
      "lower_decile),([0-9]{2}):00:00,(?:[^,]*,){8}([0-9.]+),(.+)$");
  const char* const order[] = {"median", "upper_quartile", "lower_quartile", "upper_decile",
                               "lower_decile"};
  // The picture draws one statistic after the other, so the expected list is put together in that
  // order, with one pass through the CSV for each.
  for (const char* statistic : order) {
    // The pass before ended with a failed read. Its error state must be cleared first, as seekg
    // does nothing on a failed stream.
    rows.clear();
    rows.seekg(0);
    while (std::getline(rows, row)) {
      std::smatch m;
      if (!std::regex_match(row, m, line) || m[1] != statistic) continue;
      std::string name = m[1];
      // The CSV writes "upper_quartile", the picture "upper quartile".
      std::replace(name.begin(), name.end(), '_', ' ');
      expected.push_back(name + " " + std::string(m[2]) + ": " + std::string(m[3]) + " " +
                         std::string(m[4]));
    }
  }
  std::vector<std::string> drawn;
  std::regex point("<circle class=\"statistic\"[^>]*><title>([^<]*)</title>");
  for (std::sregex_iterator m(svg.begin(), svg.end(), point), end; m != end; ++m)
    drawn.push_back((*m)[1]);
  // More than 24 points, that is more than one statistic for each hour; with both lists empty the
  // comparison below would hold as well.
  EXPECT_GT(expected.size(), 24u);
  EXPECT_EQ(drawn, expected);

  ASSERT_EQ(
      Iiwg(sandbox, {"plot", "--no-curve", "-c", "0", "-m", "2", "-o", ".", "HOBART.IIW"}).status,
      0);
  // The run just above wrote over the picture of the same name; `svg` still holds the one with its
  // curve. The cells must be the same in number and the picture lower.
  std::string flat = sandbox.ReadFile("HOBART02.00.svg");
  EXPECT_EQ(flat.find("class=\"statistic\""), std::string::npos);
  EXPECT_EQ(Count(flat, "<title>day "), 28 * 24);
  EXPECT_LT(std::stoi(Attribute(flat, "height")), std::stoi(Attribute(svg, "height")));
}

// The coverage of two stations and a gap year: one cell per station and
// month from the first to the last, the share as `list` gives it, empty
// months empty.
TEST(InspectPlotTest, CoverageHasACellPerStationAndMonth) {
  ToolSandbox sandbox;
  CopySamples(sandbox);
  // Hobart's three months moved two years on. The line end before the year confines the change to
  // lines that begin with it, so a 2023 among the values stays.
  sandbox.WriteFile("LATER.IIW", Replaced(sandbox.ReadFile("HOBART.IIW"), "\n2023 ", "\n2025 "));
  sandbox.WriteFile("maps/.keep", "");
  ToolResult result = Iiwg(
      sandbox, {"plot", "--coverage", "-o", "maps", "HOBART.IIW", "LATER.IIW", "JULIUSRUH.IIW"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::string svg = sandbox.ReadFile("maps/coverage.svg");
  // The groups are the cell's class, the station, the year, the month, the values with a number
  // and all values. For a month without a block the last two stay empty, so they must not be read
  // for the class "empty".
  std::regex cell(
      "<rect class=\"(cell|empty)\"[^>]*><title>([^,]+), ([0-9]{4})-([0-9]{2}): "
      "(?:([0-9]+) of ([0-9]+) values with a number, [0-9.]+%|no block)</title>");
  std::map<std::string, std::string> shares;  // station year month: share as list gives it
  int empty = 0, cells = 0;
  for (std::sregex_iterator m(svg.begin(), svg.end(), cell), end; m != end; ++m, ++cells) {
    if ((*m)[1] == "empty") {
      ++empty;
      continue;
    }
    char share[16];
    // Four decimals, as the last column of list gives the share, so that the two can be compared
    // as text.
    std::snprintf(share, sizeof share, "%.4f", std::stod((*m)[5]) / std::stod((*m)[6]));
    // The picture writes January as "01", list as "1"; going through a number takes the zero off.
    shares[std::string((*m)[2]) + " " + std::string((*m)[3]) + " " +
           std::to_string(std::stoi((*m)[4]))] = share;
  }
  EXPECT_EQ(cells, 2 * 27);  // 2023-01 to 2025-03
  // From January 2023 to March 2025 are 27 months, so two stations have 54 cells. Blocks fill 3 +
  // 3 + 12 = 18 of them and 36 are empty.
  EXPECT_EQ(empty, 2 * 27 - 3 - 3 - 12);
  ToolResult list = Iiwg(sandbox, {"list", "--tsv", "HOBART.IIW", "LATER.IIW", "JULIUSRUH.IIW"});
  std::istringstream rows(list.out);
  std::string row;
  // The heading line is read and dropped.
  std::getline(rows, row);
  std::map<std::string, std::string> listed;
  while (std::getline(rows, row)) {
    std::vector<std::string> f;
    std::istringstream fields(row);
    for (std::string field; std::getline(fields, field, '\t');)
      f.push_back(field);
    ASSERT_EQ(f.size(), 16u) << row;
    // Makes the picture's key from list's fields: the station's code and name, or the name alone
    // where there is no code, then year and month. Examples are "JR055 JULIUSRUH 2023 1" and
    // "HOBART 2023 1".
    listed[(f[3].empty() ? f[2] : f[3] + " " + f[2]) + " " + f[7] + " " + f[8]] = f[15];
  }
  EXPECT_EQ(shares, listed);

  // A station and month read twice: the later block counts. Juliusruh's
  // year, renamed Hobart without a code, follows Hobart's own months.
  sandbox.WriteFile("RENAMED.IIW", Replaced(sandbox.ReadFile("JULIUSRUH.IIW"),
                                            "JULIUSRUH                     JR055",
                                            "HOBART                            "));
  // The order of the inputs decides which January is the later one. Without -o the picture goes
  // beside the inputs, so maps/coverage.svg of the first run is still there for the checks below.
  ASSERT_EQ(Iiwg(sandbox, {"plot", "--coverage", "HOBART.IIW", "RENAMED.IIW"}).status, 0);
  std::string twice = sandbox.ReadFile("coverage.svg");
  std::smatch january;
  ASSERT_TRUE(std::regex_search(
      twice, january, std::regex("HOBART, 2023-01: ([0-9]+) of ([0-9]+) values with a number")));
  char share[16];
  std::snprintf(share, sizeof share, "%.4f", std::stod(january[1]) / std::stod(january[2]));
  EXPECT_EQ(share, listed["JR055 JULIUSRUH 2023 1"]);
  // The two Januaries must have different shares, or the line above could not tell which block was
  // counted.
  EXPECT_NE(share, listed["HOBART 2023 1"]);
  // One station with twelve months: Hobart's own three fall together with the first three of the
  // renamed year.
  EXPECT_EQ(Count(twice, "<rect class=\"cell\""), 12);
  if (HasProgram("rsvg-convert")) {
    int status = 1;
    Shell("rsvg-convert -o " + sandbox.Path("out.png") + " " + sandbox.Path("maps/coverage.svg"),
          &status);
    ASSERT_EQ(status, 0);
    auto [width, height] = PngSize(sandbox.ReadFile("out.png"));
    EXPECT_EQ(std::to_string(width), Attribute(svg, "width"));
    EXPECT_EQ(std::to_string(height), Attribute(svg, "height"));
  }

  std::string python = PythonWith("xml.etree.ElementTree");
  if (!python.empty()) {
    int status = 1;
    Shell(python + " -c 'import sys,xml.etree.ElementTree as E; E.parse(sys.argv[1])' " +
              sandbox.Path("maps/coverage.svg"),
          &status);
    EXPECT_EQ(status, 0);
  }

  // One characteristic: its values only; the name as given.
  result = Iiwg(sandbox, {"plot", "--coverage", "-c", "0", "--names", "a{{1}}.svg", "HOBART.IIW"});
  ASSERT_EQ(result.status, 0) << result.err;
  ToolResult csv = Iiwg(sandbox, {"csv", "-c", "0", "-m", "1", "HOBART.IIW"});
  int withNumber = 0;
  std::istringstream values(csv.out);
  std::getline(values, row);
  // Ten columns, then a value that begins with a digit: rows with a blank value are left out, as
  // in the picture's count. January has 31 x 24 = 744 rows in all.
  const std::regex numbered("^(?:[^,]*,){10}[0-9]+,.*");
  while (std::getline(values, row))
    withNumber += std::regex_match(row, numbered);
  EXPECT_NE(
      sandbox.ReadFile("a{1}.svg")
          .find("HOBART, 2023-01: " + std::to_string(withNumber) + " of 744 values with a number"),
      std::string::npos);

  const std::string tryLine = "Try \"iiwg --help\" for help.\n";
  struct {
    Args args;
    std::string err;
  } const refused[] = {
      {{"plot", "--coverage", "-m", "1", "HOBART.IIW"},
       "iiwg: option \"-m\" is not taken with \"--coverage\".\n" + tryLine},
      {{"plot", "--coverage", "--names", "{station}.svg", "HOBART.IIW"},
       "iiwg: bad value \"{station}.svg\" for option \"--names\".\n" + tryLine},
  };
  for (const auto& c : refused) {
    // The inputs are fine and a picture could be drawn, so the refusal comes from the options
    // alone.
    ToolResult r = Iiwg(sandbox, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// Pictures are named as the split names its files, and two that get one
// name are reported as the split reports them.
TEST(InspectPlotTest, PicturesAreNamedAsTheSplitNamesItsFiles) {
  const std::string replaces = " replaces the one written earlier in this run.\n";
  // Five copies of Juliusruh's June, each a year of its own.
  std::string years;
  // Five years that all have a June. Without the year in the name they get one name: the first
  // picture is new, and each of the other four replaces the one before, which gives four messages.
  for (int year = 2019; year <= 2023; ++year) {
    std::string copy = ReadSourceFile("examples/JULIUSRUH.IIW");
    // The pattern is 7 characters long: two for the line end, four for the year, one blank. The
    // year begins at at + 2, and as the new one is as long as the old, `at` stays right and the
    // search goes on behind it.
    for (std::size_t at = 0; (at = copy.find("\r\n2023 ", at)) != std::string::npos; at += 7)
      copy.replace(at + 2, 4, std::to_string(year));
    years += copy;
  }
  struct Row {
    Args options;  // before -c 0 -m 6 JR055_ALL.IIW
    std::string err;
    std::vector<std::string> pictures;
  } const rows[] = {
      {{},
       "Output file JR055_A06.00.svg" + replaces + "Output file JR055_A06.00.svg" + replaces +
           "Output file JR055_A06.00.svg" + replaces + "Output file JR055_A06.00.svg" + replaces +
           LastWord(4),
       {"JR055_A06.00.svg"}},
      {{"--full-names"},
       "Output file JR055_ALL06.00.svg" + replaces + "Output file JR055_ALL06.00.svg" + replaces +
           "Output file JR055_ALL06.00.svg" + replaces + "Output file JR055_ALL06.00.svg" +
           replaces + LastWord(4),
       {"JR055_ALL06.00.svg"}},
      {{"--with-year", "--full-names"},
       "",
       {"JR055_ALL201906.00.svg", "JR055_ALL202006.00.svg", "JR055_ALL202106.00.svg",
        "JR055_ALL202206.00.svg", "JR055_ALL202306.00.svg"}},
      {{"-o", "maps", "--names", "{station}/{year}/{name}{month}", "--with-year"},
       "",
       {"maps/JR055/2019/foF206.svg", "maps/JR055/2020/foF206.svg", "maps/JR055/2021/foF206.svg",
        "maps/JR055/2022/foF206.svg", "maps/JR055/2023/foF206.svg"}},
      {{"--names", "{station}/../{code}"},
       "iiwg: bad value \"{station}/../{code}\" for option \"--names\".\n"
       "Try \"iiwg --help\" for help.\n",
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.options));
    ToolSandbox sandbox;
    sandbox.WriteFile("JR055_ALL.IIW", years);
    sandbox.WriteFile("maps/.keep", "");
    Args args = {"plot"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"-c", "0", "-m", "6", "JR055_ALL.IIW"});
    ToolResult result = Iiwg(sandbox, args);
    // The row without pictures is the one that is refused; the replaced pictures are reported but
    // do not fail the run.
    EXPECT_EQ(result.status, row.pictures.empty() ? 1 : 0);
    EXPECT_EQ(result.err, row.err);
    std::vector<std::string> files = row.pictures;
    files.insert(files.end(), {"JR055_ALL.IIW", "maps/.keep"});
    // The expected names are put together from two lists and sorted, to be compared with the
    // sandbox's list as a whole.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(sandbox.Files(), files);
  }
}

TEST(InspectPlotTest, RendersWithRsvgConvertAtItsSize) {
  if (!HasProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ASSERT_EQ(Iiwg(sandbox, {"plot", "-c", "3", "-m", "6", "JULIUSRUH.IIW"}).status, 0);
  std::string svg = sandbox.ReadFile("JULIUSR06.03.svg");
  int status = 1;
  Shell("rsvg-convert -o " + sandbox.Path("map.png") + " " + sandbox.Path("JULIUSR06.03.svg"),
        &status);
  ASSERT_EQ(status, 0);
  std::string png = sandbox.ReadFile("map.png");
  // The size is read from bytes 16 to 23 without a check of the length, so a shorter file must
  // stop the test here.
  ASSERT_GT(png.size(), 24u);
  ASSERT_EQ(png.substr(1, 3), "PNG");
  auto big = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(std::to_string(big(16)), Attribute(svg, "width"));
  EXPECT_EQ(std::to_string(big(20)), Attribute(svg, "height"));
}

}  // namespace

// Compares each netCDF file with the CSV of its inputs: the decoded value of
// every row at its UT (NaN where the row has no value) and its letters.
constexpr const char* kNetcdfCheck = R"(
import math, sys, pandas, xarray
csv = pandas.read_csv(sys.argv[1], parse_dates=["time_utc"], keep_default_na=False,
                      dtype={"qualifier": str, "descriptor": str, "physical_value": str})
for name in sys.argv[2:]:
    data = xarray.open_dataset(name)
    station = data.station_name.values.tobytes().decode()
    rows = csv[(csv.station_code.astype(str) == station) | (csv.station == station)]
    times = pandas.DatetimeIndex(data.time.values).tz_localize("UTC")
    where = {t: i for i, t in enumerate(times)}
    bad = 0
    for code, group in rows.groupby("ursi_code"):
        variable = [v for v in data.data_vars if data[v].attrs.get("ursi_code") == code][0]
        values = data[variable].values
        letters = [data[variable + "_" + kind].values for kind in ("qualifier", "descriptor")]
        for row in group.itertuples():
            i = where[row.time_utc]
            if row.physical_units == "":
                bad += not math.isnan(values[i]) if row.value == "" else 0
            elif row.physical_value == "":
                bad += not math.isnan(values[i])
            else:
                bad += abs(values[i] - float(row.physical_value)) > 1e-9
            for column, got in zip((row.qualifier, row.descriptor), letters):
                text = got[i].decode() if isinstance(got[i], bytes) else ""
                bad += text != column
    print(name, data.attrs["featureType"], len(times), len(set(rows.time_utc)), bad,
          times[0].isoformat(), times[-1].isoformat())
)";

// The netCDF files of `inputs`, checked against their CSV with kNetcdfCheck.
std::string CheckedNetcdf(const ToolSandbox& sandbox, const std::string& python, const Args& inputs,
                          const std::vector<std::string>& outputs) {
  // `inputs` may hold options as well as files, such as "-m 1", so that the CSV covers just the
  // months to be compared. It need not be made from the inputs of the netCDF file: a test can ask
  // whether the file holds the values of another input.
  Args csv = {"csv"};
  csv.insert(csv.end(), inputs.begin(), inputs.end());
  ToolResult rows = Iiwg(sandbox, csv);
  sandbox.WriteFile("all.csv", rows.out);
  sandbox.WriteFile("check.py", kNetcdfCheck);
  std::string command = python + " check.py all.csv";
  for (const std::string& output : outputs)
    command += " " + output;
  // Run inside the sandbox, so that the script prints the short names it was given. Each line
  // tells the name, the feature type, the number of times in the file and in the CSV, the
  // disagreements, and the first and last time. Python's errors become part of the result and
  // spoil the comparison.
  return Shell("cd " + sandbox.Path("") + " && " + command + " 2>&1");
}

// The build must define IIWG_NETCDF as a number. Tests of the command are skipped where it is 0,
// and the one for a build without the library runs just there.
bool NetcdfBuilt() {
  return IIWG_NETCDF != 0;
}

// The CDL golden of a station's file, VERSION in it standing for this build's.
std::string CdlGolden(const std::string& name) {
  // The version is put in from the build, so the golden files need no change when it does.
  return Replaced(ReadSourceFile("tests/golden/inspect/" + name + ".cdl"), "(iiwg VERSION)",
                  "(iiwg " IIWG_VERSION ")");
}

TEST(InspectNetcdfTest, SamplesMatchTheCdlGoldens) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  if (!HasProgram("ncdump")) GTEST_SKIP() << "no ncdump (Debian: netcdf-bin)";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ToolResult result = Iiwg(sandbox, {"netcdf", "HOBART.IIW", "JULIUSRUH.IIW"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
  // The three samples and one file for each station. A file is named by the station's code if it
  // has one, as JR055, and otherwise by its name.
  EXPECT_EQ(sandbox.Files().size(), 5u);
  for (const char* name : {"HOBART", "JR055"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Shell("ncdump -h " + sandbox.Path(std::string(name) + ".nc")), CdlGolden(name));
  }
}

// Uses the golden file of the run with two inputs and changes the two places where the input's
// name stands: the source and the recorded command line. The output is still HOBART.nc, since it
// is named by the station, not by the input.
TEST(InspectNetcdfTest, StandardInputWritesTheSameFile) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  if (!HasProgram("ncdump")) GTEST_SKIP() << "no ncdump (Debian: netcdf-bin)";
  ToolSandbox sandbox;
  ToolOptions options = IiwgOptions();
  options.standardInput = ReadSourceFile("examples/HOBART.IIW");
  ToolResult result = sandbox.Run({"netcdf", "-"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::string expected = CdlGolden("HOBART");
  expected = Replaced(expected, "source = \"HOBART.IIW\"", "source = \"-\"");
  expected = Replaced(expected, "netcdf HOBART.IIW JULIUSRUH.IIW", "netcdf -");
  EXPECT_EQ(Shell("ncdump -h " + sandbox.Path("HOBART.nc")), expected);
}

TEST(InspectNetcdfTest, XarrayReadsTheCsvsValuesAndLettersTimeByTime) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  std::string python = PythonWith("xarray, netCDF4, pandas");
  if (python.empty()) GTEST_SKIP() << "no xarray (Debian: python3-xarray, python3-netcdf4)";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  // The directory is not there yet and the command does not make it, so this run must fail. The
  // same command succeeds once it exists.
  ASSERT_EQ(Iiwg(sandbox, {"netcdf", "-o", "out", "HOBART.IIW", "JULIUSRUH.IIW"}).status, 1);
  Shell("mkdir " + sandbox.Path("out"));
  ToolResult result = Iiwg(sandbox, {"netcdf", "-o", "out", "HOBART.IIW", "JULIUSRUH.IIW"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Hobart has 31 + 28 + 31 = 90 days of 24 hours, 2160 times; Juliusruh has 365, which makes
  // 8760. The 0 after them says that no value or letter differs from the CSV.
  EXPECT_EQ(CheckedNetcdf(sandbox, python, {"HOBART.IIW", "JULIUSRUH.IIW"},
                          {"out/HOBART.nc", "out/JR055.nc"}),
            "out/HOBART.nc timeSeries 2160 2160 0 2023-01-01T00:00:00+00:00 "
            "2023-03-31T23:00:00+00:00\n"
            "out/JR055.nc timeSeries 8760 8760 0 2023-01-01T00:00:00+00:00 "
            "2023-12-31T23:00:00+00:00\n");
}

TEST(InspectNetcdfTest, BlocksAcrossAYearEndInUtKeepTheirTimes) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  std::string python = PythonWith("xarray, netCDF4, pandas");
  if (python.empty()) GTEST_SKIP() << "no xarray (Debian: python3-xarray, python3-netcdf4)";
  ToolSandbox sandbox;
  // The fixture of meridian 150, one day of 24 keys. Ten hours are taken off, so the times begin
  // at 14:00 on the last day of 2023.
  sandbox.CopyFixture(kMeridianFixtures[0], "east.iiw");
  ToolResult result = Iiwg(sandbox, {"netcdf", "east.iiw"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> files = sandbox.Files();
  std::string written;
  // The output's name comes from the station in the fixture, so it is found by its ending.
  for (const std::string& file : files)
    if (file.ends_with(".nc")) written = file;
  ASSERT_NE(written, "");
  EXPECT_EQ(CheckedNetcdf(sandbox, python, {"east.iiw"}, {written}),
            written + " timeSeries 24 24 0 2023-12-31T14:00:00+00:00 2024-01-01T13:00:00+00:00\n");
}

TEST(InspectNetcdfTest, AMonthGivenTwiceTakesTheLaterValues) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  std::string python = PythonWith("xarray, netCDF4, pandas");
  if (python.empty()) GTEST_SKIP() << "no xarray (Debian: python3-xarray, python3-netcdf4)";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  // The earlier input's January has other values.
  std::string earlier = Replaced(sandbox.ReadFile("HOBART.IIW"), "307", "999");
  // Makes sure that the piece was found. With two equal inputs the test could not tell whose
  // values were kept.
  ASSERT_NE(earlier, sandbox.ReadFile("HOBART.IIW"));
  sandbox.WriteFile("earlier.iiw", earlier);
  ToolResult result = Iiwg(sandbox, {"netcdf", "-m", "1", "earlier.iiw", "HOBART.IIW"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "HOBART.IIW:1: warning: values of 2023-01 replace those read earlier\n");
  // Three samples, the altered copy and one HOBART.nc, as both inputs belong to one station.
  EXPECT_EQ(sandbox.Files().size(), 5u);  // one station, one file
  EXPECT_EQ(CheckedNetcdf(sandbox, python, {"-m", "1", "HOBART.IIW"}, {"HOBART.nc"}),
            "HOBART.nc timeSeries 744 744 0 2023-01-01T00:00:00+00:00 2023-01-31T23:00:00+00:00\n");
  // The same file held against the earlier input's values: it must not agree. This shows that the
  // comparison above can tell the two inputs apart.
  std::string first = CheckedNetcdf(sandbox, python, {"-m", "1", "earlier.iiw"}, {"HOBART.nc"});
  EXPECT_EQ(first.find(" 744 744 0 "), std::string::npos) << first;
}

TEST(InspectNetcdfTest, AFileThatFailsHalfWayLeavesOutOnlyItsOwnBlocks) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  sandbox.WriteFile("cut.iiw", sandbox.ReadFile("JULIUSRUH.IIW") +
                                   ReadSourceFile("tests/fixtures/damaged/cut_in_value_line.iiw"));
  // The first input has twelve sound blocks before its damaged one. They were read, yet no file
  // for that station may be left.
  ToolResult result = Iiwg(sandbox, {"netcdf", "cut.iiw", "HOBART.IIW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("while reading cut.iiw"), std::string::npos) << result.err;
  std::vector<std::string> files = sandbox.Files();
  EXPECT_EQ(std::count(files.begin(), files.end(), "HOBART.nc"), 1);
  // Counts the netCDF files together with names that begin with a dot, so neither a station's file
  // nor a temporary one may remain besides HOBART.nc.
  EXPECT_EQ(std::count_if(files.begin(), files.end(),
                          [](const std::string& f) { return f.ends_with(".nc") || f[0] == '.'; }),
            1);
  // What the failed input read before it failed takes nothing from the
  // values read after it.
  if (HasProgram("ncdump")) {
    // A run without the failed input gives the reference. The whole dumps are compared, values
    // included; the recorded command line is made equal first, as it names the inputs.
    ToolSandbox alone;
    CopySamples(alone);
    ASSERT_EQ(Iiwg(alone, {"netcdf", "HOBART.IIW"}).status, 0);
    EXPECT_EQ(Replaced(Shell("ncdump " + sandbox.Path("HOBART.nc")), "netcdf cut.iiw HOBART.IIW",
                       "netcdf HOBART.IIW"),
              Shell("ncdump " + alone.Path("HOBART.nc")));
  }
}

TEST(InspectNetcdfTest, WithoutTheLibraryItSaysWhatToInstall) {
  // Runs just where the other netCDF tests are skipped. The inputs are readable, so the failure
  // and the message are due to the build, and nothing may be written.
  if (NetcdfBuilt()) GTEST_SKIP() << "built with netCDF";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ToolResult result = Iiwg(sandbox, {"netcdf", "HOBART.IIW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "iiwg: netcdf: built without netCDF support; install libnetcdf-dev and rebuild.\n");
  EXPECT_EQ(sandbox.Files().size(), 3u);
}

TEST(InspectNetcdfTest, ABlockWithAKeyThatIsNoTimeOfDayIsLeftOut) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  if (!HasProgram("ncdump")) GTEST_SKIP() << "no ncdump (Debian: netcdf-bin)";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  std::string text = sandbox.ReadFile("HOBART.IIW");
  // January's second key of its first day: 01:00:60.
  std::size_t at = text.find(" 10000 20000");
  // The pattern's first six characters are one key, " 10000" for 01:00:00. They are replaced by
  // six others, so the columns behind keep their places. The first occurrence is in January's
  // block.
  ASSERT_NE(at, std::string::npos);
  sandbox.WriteFile("HOBART.IIW", text.replace(at, 6, " 10060"));
  ToolResult result = Iiwg(sandbox, {"netcdf", "HOBART.IIW"});
  // A block left out is a warning and no failure: the file is written from the other two months.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "HOBART.IIW:1: warning: block left out: key 10060 is not a time of day\n");
  std::string header = Shell("ncdump -h " + sandbox.Path("HOBART.nc"));
  // February and March, 28 and 31 days of 24 keys.
  EXPECT_NE(header.find("time = 1416 ;"), std::string::npos) << header;
}

TEST(InspectNetcdfTest, CoordinatesLeftUnknownComeFromTheCatalogueAsListFindsThem) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  if (!HasProgram("ncdump")) GTEST_SKIP() << "no ncdump (Debian: netcdf-bin)";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  // February's block leaves them unknown; a longer name that begins with
  // the station's comes first.
  sandbox.WriteFile(
      "mine.srt", "HOBARTON                      500 100\nHOBART                       1001 500\n");
  // The list command gives the expected coordinates, so this test compares two commands and holds
  // no numbers of its own.
  ToolResult listed = Iiwg(sandbox, {"list", "--tsv", "--catalogue", "mine.srt", "HOBART.IIW"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<double> expected;
  std::istringstream rows(listed.out);
  for (std::string row; std::getline(rows, row);) {
    // Seven fields are enough to reach the source of the coordinates, which follows latitude and
    // longitude. The heading line passes through as well, but does not have "catalogue" in that
    // place.
    std::vector<std::string> field(7);
    std::istringstream fields(row);
    for (std::string& f : field)
      std::getline(fields, f, '\t');
    if (field[6] == "catalogue") expected = {std::stod(field[4]), std::stod(field[5])};
  }
  ASSERT_EQ(expected.size(), 2u) << listed.out;
  // February alone: the blocks of January and March carry coordinates of their own, which could
  // otherwise stand in the file.
  ASSERT_EQ(Iiwg(sandbox, {"netcdf", "-m", "2", "--catalogue", "mine.srt", "HOBART.IIW"}).status,
            0);
  std::string dump = Shell("ncdump -v lat,lon " + sandbox.Path("HOBART.nc"));
  std::smatch found;
  ASSERT_TRUE(std::regex_search(dump, found, std::regex("lat = (\\S+) ;\\s+lon = (\\S+) ;")))
      << dump;
  EXPECT_EQ(std::stod(found[1]), expected[0]);
  EXPECT_EQ(std::stod(found[2]), expected[1]);
}

TEST(InspectNetcdfTest, ATemporaryDirectoryThatCannotHoldTheValuesEndsTheRun) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  ToolOptions options = IiwgOptions();
  // A directory that does not exist, so the temporary file for the values can't be made. One
  // message for two inputs shows that the run ends there.
  options.tmpdir = sandbox.Path("missing");
  ToolResult result = sandbox.Run({"netcdf", "HOBART.IIW", "JULIUSRUH.IIW"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Cannot use temporary file in " + options.tmpdir + ": No such file or directory\n");
  std::vector<std::string> files = sandbox.Files();
  EXPECT_EQ(std::count_if(files.begin(), files.end(),
                          [](const std::string& f) { return f.ends_with(".nc") || f[0] == '.'; }),
            0);
}

TEST(InspectNetcdfTest, AFileItReplacesPassesOnItsPermissionsUnlessItsOwnerMayNotWriteIt) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  // The old file is made with each mode in turn. A new file must take over 0640 and 0604 exactly;
  // 0444 does not let its owner write, so the file must be kept and reported.
  struct Row {
    mode_t mode;  // of the HOBART.nc there before
    const char* err;
  } rows[] = {
      {0640, ""},
      {0604, ""},
      {0444, "Cannot create output file HOBART.nc: Permission denied\n"},
  };
  for (const Row& row : rows) {
    // Shown in decimal: 0640 is 416, 0604 is 388 and 0444 is 292.
    SCOPED_TRACE(row.mode);
    ToolSandbox sandbox;
    CopySamples(sandbox);
    sandbox.WriteFile("HOBART.nc", "old");
    ASSERT_EQ(chmod(sandbox.Path("HOBART.nc").c_str(), row.mode), 0);
    ToolResult result = Iiwg(sandbox, {"netcdf", "HOBART.IIW", "JULIUSRUH.IIW"});
    bool refused = *row.err != '\0';
    EXPECT_EQ(result.status, refused ? 1 : 0);
    EXPECT_EQ(result.err, row.err);
    struct stat info = {};
    ASSERT_EQ(stat(sandbox.Path("HOBART.nc").c_str(), &info), 0);
    // The mask takes away the bits for the type of file and leaves the permissions.
    EXPECT_EQ(info.st_mode & 07777, row.mode);
    // The old text must still be there when the file was refused, and must be gone when it was
    // not.
    EXPECT_EQ(sandbox.ReadFile("HOBART.nc") == "old", refused);
    std::vector<std::string> files = sandbox.Files();
    // The refusal concerns one output. The other station's file is written in each row, also where
    // the status is 1.
    EXPECT_EQ(std::count(files.begin(), files.end(), "JR055.nc"), 1);
    EXPECT_EQ(
        std::count_if(files.begin(), files.end(), [](const std::string& f) { return f[0] == '.'; }),
        0);
  }
}

TEST(InspectNetcdfTest, AFileThatCannotBeNamedLeavesNoHiddenFile) {
  if (!NetcdfBuilt()) GTEST_SKIP() << "built without netCDF";
  ToolSandbox sandbox;
  CopySamples(sandbox);
  // A directory with something in it stands where the file should go, so the finished file can't
  // take that name. The failure thus comes at the output's name and not from the inputs.
  Shell("mkdir " + sandbox.Path("HOBART.nc") + " && touch " + sandbox.Path("HOBART.nc/x"));
  ToolResult result = Iiwg(sandbox, {"netcdf", "HOBART.IIW", "JULIUSRUH.IIW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Cannot create output file HOBART.nc: Is a directory\n");
  std::vector<std::string> files = sandbox.Files();
  // The other station's file is still written, and what was begun for HOBART.nc is not left behind
  // under a name with a dot.
  EXPECT_EQ(std::count(files.begin(), files.end(), "JR055.nc"), 1);
  EXPECT_EQ(
      std::count_if(files.begin(), files.end(), [](const std::string& f) { return f[0] == '.'; }),
      0);
}
