// SPDX-License-Identifier: MIT
// The options through the real binary: what each does to the files, the
// two output streams and the status, how they are parsed, and the three
// messages that keep a run from losing data without a word.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// One May 2023 block of station STN with foF2, M3000F2 and h'F.
std::string Block() {
  return ReadSourceFile("tests/fixtures/three_chars.iiw");
}

// The same block with its coordinates unknown, to be completed.
std::string UnknownStation() {
  std::string block = Block();
  std::string::size_type at = block.find("40.0 20.0");
  EXPECT_NE(at, std::string::npos);
  // Both texts are nine characters long, so the columns after the coordinates stay where they
  // were. If the text were absent, at would be npos and replace would throw, since EXPECT_NE does
  // not stop the function.
  return block.replace(at, 9, "-1.0 -1.0");
}

std::string TryHelp(const std::string& line) {
  return line + "\nTry \"iiwgstrip --help\" for help.\n";
}

std::string Joined(const Args& args) {
  std::string joined;
  for (const std::string& arg : args)
    joined += " [" + arg + "]";
  return joined;
}

struct Expected {
  int status;
  std::string out;
  std::string err;
  Names files;  // the whole sandbox afterwards, inputs included
};

// The sandbox is not reset, so a second run in it starts from the files the first one left.
void ExpectRun(const ToolSandbox& sandbox, const Args& args, const Expected& expected) {
  ToolResult result = sandbox.Run(args);
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.err, expected.err);
  // Vectors compare in order, so each expected list must be written in the order of Files(): by
  // byte, with capitals before small letters, as in "X.IIW" before "a/X.IIW".
  EXPECT_EQ(sandbox.Files(), expected.files);
}

TEST(OptionsTest, EachOptionDoesWhatItSays) {
  // The default name drops the last two characters of this base: JR055_20, then month 05 and code
  // 00, make JR055_2005.00. --full-names keeps the base whole, giving JR055_202205.00, and
  // --with-year also puts the data's year 2023 before the month, giving JR055_2022202305.00.
  const std::string in = "JR055_2022.IIW";
  const std::string p = Progress(in);
  // In the rows with -qv, -q drops the progress line but not the summary. Code 42 is asked for
  // twice, once by its name fmin, and listed once as not found; "all" asks for no code in
  // particular, so the summary names no missing code for it.
  struct Case {
    Args args;
    Expected expected;
  } const cases[] = {
      {{"0", "5", in}, {0, "", p, {"JR055_2005.00", in}}},
      {{"-o", "out", "0", "5", in}, {0, "", p, {in, "out/JR055_2005.00"}}},
      {{"-oout/", "0", "5", in}, {0, "", p, {in, "out/JR055_2005.00"}}},
      {{"--output-dir=.", "0", "5", in}, {0, "", p, {"JR055_2005.00", in}}},
      {{"--full-names", "0", "5", in}, {0, "", p, {in, "JR055_202205.00"}}},
      {{"--with-year", "0", "5", in}, {0, "", p, {in, "JR055_2022202305.00"}}},
      {{"-q", "0", "5", in}, {0, "", "", {"JR055_2005.00", in}}},
      {{"--quiet", "--quiet", "0", "5", in}, {0, "", "", {"JR055_2005.00", in}}},
      {{"-v", "0,3", "5", in},
       {0,
        "Wrote JR055_2005.00\nWrote JR055_2005.03\n",
        p + "2 files written from 1 blocks of 1 input files.\n",
        {"JR055_2005.00", "JR055_2005.03", in}}},
      {{"-qv", "0,42,3,42", "4-5", in},
       {0,
        "Wrote JR055_2005.00\nWrote JR055_2005.03\n",
        "2 files written from 1 blocks of 1 input files.\n"
        "Selected but not found: characteristics 42; months 4.\n",
        {"JR055_2005.00", "JR055_2005.03", in}}},
      // Names stand for their codes; the summary lists codes.
      {{"-qv", "foF2,42,M3000F2,fmin", "4-5", in},
       {0,
        "Wrote JR055_2005.00\nWrote JR055_2005.03\n",
        "2 files written from 1 blocks of 1 input files.\n"
        "Selected but not found: characteristics 42; months 4.\n",
        {"JR055_2005.00", "JR055_2005.03", in}}},
      {{"--verbose", "all", "6", in},
       {0,
        "",
        p + "0 files written from 1 blocks of 1 input files.\n"
            "Selected but not found: months 6.\n",
        {in}}},
      {{"-n", "0,3", "5", in},
       {0, "Would write JR055_2005.00\nWould write JR055_2005.03\n", p, {in}}},
      {{"-nv", "--with-year", "0", "all", in},
       {0,
        "Would write JR055_2022202305.00\n",
        p + "1 files would be written from 1 blocks of 1 input files.\n",
        {in}}},
      {{"--sync", "0,3", "5", in}, {0, "", p, {"JR055_2005.00", "JR055_2005.03", in}}},
      {{"--sync", "-o", "out", "0", "5", in}, {0, "", p, {in, "out/JR055_2005.00"}}},
      {{"-j", "4", "0", "5", in}, {0, "", p, {"JR055_2005.00", in}}},
      {{"--jobs=256", "0", "5", in}, {0, "", p, {"JR055_2005.00", in}}},
      // A catalogue named must be there before any input is read, dry run
      // or not, even where no block needs it.
      {{"--catalogue", "none.srt", "0", "5", in},
       {1, "", "Cannot read station file none.srt: No such file or directory\n", {in}}},
      {{"-n", "-v", "--catalogue=out", "0", "5", in},
       {1, "", "Cannot read station file out: Is a directory\n", {in}}},
      {{"--catalogue", "none.srt", "0", "5", in, in},
       {1, "", "Cannot read station file none.srt: No such file or directory\n", {in}}},
      // -o names a directory that must exist, dry run or not.
      {{"-o", "missing", "0", "5", in},
       {1,
        "",
        p + "Cannot write output file missing/JR055_2005.00: No such file or directory\n",
        {in}}},
      {{"-n", "-o", "missing", "0", "5", in},
       {1,
        "",
        p + "Cannot write output file missing/JR055_2005.00: No such file or directory\n",
        {in}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    ToolSandbox sandbox;
    sandbox.WriteFile(in, Block());
    // An empty directory does not show in Files(), so the expected lists name out only where an
    // output went into it.
    ASSERT_EQ(mkdir(sandbox.Path("out").c_str(), 0755), 0);
    ExpectRun(sandbox, c.args, c.expected);
  }
}

TEST(OptionsTest, HelpAndVersionGoToTheStandardOutput) {
  const std::string help = ReadSourceFile("tests/golden/usage.txt");
  // An empty out marks the case that must fail: --version is followed by an unknown option, and
  // its error wins over the version.
  struct Case {
    Args args;
    std::string out;
  } const cases[] = {
      {{"--help"}, help},
      {{"-h", "0", "5", "X.IIW"}, help},
      {{"-qh"}, help},
      {{"-V"}, "iiwgstrip " IIWGSTRIP_VERSION "\n"},
      {{"--version", "--bogus"}, ""},  // every option is parsed first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    ToolSandbox sandbox;
    ToolResult result = sandbox.Run(c.args);
    if (c.out.empty()) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, TryHelp("iiwgstrip: unknown option \"--bogus\"."));
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(sandbox.Files().empty());
  }
}

TEST(OptionsTest, ParsingRules) {
  const std::string in = "X.IIW";
  const std::string p = Progress(in);
  // After "--" even "-?" and "-q" are read as selections, which fail with this line and a second
  // one quoting the argument.
  const std::string badSelection = "EXCEPTION: invalid parse string in ParseStringToList.\n";
  // The accepted values of -j run from 1 to 256: 0 and 257 are refused here. In a cluster the
  // message names the letter at fault, so "-qx" reports "-x". A hyphen argument after the
  // selections is an input name, so X05.00 is already written when opening "-v" fails.
  struct Case {
    Args args;
    Expected expected;
  } const cases[] = {
      // Selections that start with a hyphen stay selections.
      {{"0", "-5", in}, {0, "", p, {"X.IIW", "X05.00"}}},
      {{"0", "--5", in}, {0, "", p, {"X.IIW", "X05.00"}}},
      {{"--", "-?", "5", in},
       {1, "", badSelection + "  in the characteristics argument \"-?\"\n", {in}}},
      {{"--", "-q", "5", in},
       {1, "", badSelection + "  in the characteristics argument \"-q\"\n", {in}}},
      // After the selections every argument is an input file.
      {{"-q", "0", "5", in, "-v"},
       {1, "", "Cannot open input file -v: No such file or directory\n", {"X.IIW", "X05.00"}}},
      {{"-x", "0", "5", in}, {1, "", TryHelp("iiwgstrip: unknown option \"-x\"."), {in}}},
      {{"-qx"}, {1, "", TryHelp("iiwgstrip: unknown option \"-x\"."), {in}}},
      {{"--output"}, {1, "", TryHelp("iiwgstrip: unknown option \"--output\"."), {in}}},
      {{"0", "5", in, "-j"},
       {1,
        "",
        p + "Stripping characteristics from -j\n"
            "Cannot open input file -j: No such file or directory\n",
        {"X.IIW", "X05.00"}}},
      {{"-j"}, {1, "", TryHelp("iiwgstrip: option \"-j\" needs a value."), {in}}},
      {{"--catalogue"}, {1, "", TryHelp("iiwgstrip: option \"--catalogue\" needs a value."), {in}}},
      {{"-j0", "0", "5", in},
       {1, "", TryHelp("iiwgstrip: bad value \"0\" for option \"-j\"."), {in}}},
      {{"--jobs", "257", "0", "5", in},
       {1, "", TryHelp("iiwgstrip: bad value \"257\" for option \"--jobs\"."), {in}}},
      {{"-j", "two", "0", "5", in},
       {1, "", TryHelp("iiwgstrip: bad value \"two\" for option \"-j\"."), {in}}},
      {{"--quiet=1", "0", "5", in},
       {1, "", TryHelp("iiwgstrip: bad value \"1\" for option \"--quiet\"."), {in}}},
      {{"-q", "all"},
       {1, "", "iiwgstrip: Wrong number of arguments.\nTry \"iiwgstrip -?\" for help.\n", {in}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    ToolSandbox sandbox;
    sandbox.WriteFile(in, Block());
    ExpectRun(sandbox, c.args, c.expected);
  }
}

TEST(OptionsTest, QuestionMarkAfterTheOptionsGivesTheOriginalHelp) {
  ToolSandbox sandbox;
  // "-?" writes its help to the standard error, where --help uses the standard output; the plain
  // run supplies the text to compare.
  ToolResult plain = sandbox.Run({"-?"});
  ToolResult afterOptions = sandbox.Run({"-q", "-?", "0", "5"});
  EXPECT_EQ(afterOptions.status, 0);
  EXPECT_EQ(afterOptions.out, "");
  EXPECT_EQ(afterOptions.err, plain.err);
  // The literal is 17 characters long. This keeps two empty texts from passing as equal help.
  EXPECT_EQ(afterOptions.err.compare(0, 17, "Usage: iiwgstrip "), 0) << afterOptions.err;
}

// The same directory by device and inode and the same name is one file,
// however the path to it is written.
TEST(OptionsTest, AnOutputReplacedWithinTheRunIsReported) {
  const std::string replaces = " replaces the one written earlier in this run.\n";
  ToolSandbox sandbox;
  ASSERT_EQ(mkdir(sandbox.Path("a").c_str(), 0755), 0);
  sandbox.WriteFile("a/X.IIW", Block());
  sandbox.WriteFile("X.IIW", Block());
  sandbox.WriteFile("a/X05.00", "there before the run\n");  // replaced silently
  // Of four outputs, ./a/X05.00 and a//X05.00 fall on the first, a/X05.00, while X05.00 lies in
  // another directory; that makes two replacements, each reported in the spelling of the later
  // path.
  ExpectRun(sandbox, {"-q", "0", "5", "a/X.IIW", "./a/X.IIW", "X.IIW", "a//X.IIW"},
            {0,
             "",
             "Output file ./a/X05.00" + replaces + "Output file a//X05.00" + replaces + LastWord(2),
             {"X.IIW", "X05.00", "a/X.IIW", "a/X05.00"}});

  // -o makes names collide that did not before; the later input wins.
  ASSERT_EQ(mkdir(sandbox.Path("out").c_str(), 0755), 0);
  ExpectRun(sandbox, {"-qv", "-o", "out", "0", "5", "a/X.IIW", "X.IIW"},
            {0,
             "Wrote out/X05.00\nWrote out/X05.00\n",
             "Output file out/X05.00" + replaces +
                 "2 files written from 2 blocks of 2 input files.\n" + LastWord(1),
             {"X.IIW", "X05.00", "a/X.IIW", "a/X05.00", "out/X05.00"}});
  // Had the second output been added to the first instead of replacing it, this would differ from
  // the one file under a/.
  EXPECT_EQ(sandbox.ReadFile("a/X05.00"), sandbox.ReadFile("out/X05.00"));
}

TEST(OptionsTest, TheStationWarningSaysWhichStationAndFile) {
  const std::string warning =
      "Station not found in database; some information may be missing in output file.\n";
  const std::string in = "STN.IIW";
  // The coordinates are in tenths of a degree: 0134 gives 13.4, and 0499 gives 90 - 49.9 = 40.1,
  // the latitude expected in the output. Names are padded to 29 characters, as with OTHER and its
  // 24 blanks.
  const std::string listed = std::string("STN") + std::string(26, ' ') + "04990134\n";
  struct Case {
    const char* label;
    Args options;
    std::string catalogue;  // iondcat.srt; empty: none
    Expected expected;
    const char* latitude;  // in the output's station line
  } const cases[] = {
      {"no catalogue",
       {},
       "",
       {0,
        "",
        Progress(in) + warning +
            "  station STN: cannot open iondcat.srt: No such file or directory\n",
        {"STN.IIW", "STN05.00"}},
       "-1.0 -1.0"},
      {"not listed",
       {},
       "OTHER" + std::string(24, ' ') + "04990134\n",
       {0,
        "",
        Progress(in) + warning + "  station STN not listed in iondcat.srt\n",
        {"STN.IIW", "STN05.00", "iondcat.srt"}},
       "-1.0 -1.0"},
      {"listed",
       {},
       listed,
       {0, "", Progress(in), {"STN.IIW", "STN05.00", "iondcat.srt"}},
       "40.1 13.4"},
      {"named and listed",
       {"--catalogue", "cat/my.srt"},
       "",
       {0, "", Progress(in), {"STN.IIW", "STN05.00", "cat/my.srt"}},
       "40.1 13.4"},
      {"named and missing",
       {"--catalogue", "none.srt"},
       listed,
       {1,
        "",
        "Cannot read station file none.srt: No such file or directory\n",
        {"STN.IIW", "cat/my.srt", "iondcat.srt"}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ToolSandbox sandbox;
    sandbox.WriteFile(in, UnknownStation());
    ASSERT_EQ(mkdir(sandbox.Path("cat").c_str(), 0755), 0);
    // The rows with two options are those that give --catalogue. The file cat/my.srt is there even
    // when none.srt is named, and iondcat.srt too, so the failure shows that no other catalogue
    // stands in for the named one.
    if (c.options.size() == 2) sandbox.WriteFile("cat/my.srt", listed);
    if (!c.catalogue.empty()) sandbox.WriteFile("iondcat.srt", c.catalogue);
    Args args = c.options;
    args.insert(args.end(), {"0", "5", in});
    ExpectRun(sandbox, args, c.expected);
    if (c.latitude != nullptr) {
      EXPECT_NE(sandbox.ReadFile("STN05.00").find(c.latitude), std::string::npos)
          << sandbox.ReadFile("STN05.00").substr(0, 100);
    }
  }
}

TEST(OptionsTest, DryRunLeavesTheTreeAsItWas) {
  ToolSandbox sandbox;
  ASSERT_EQ(mkdir(sandbox.Path("out").c_str(), 0755), 0);
  // The same block twice makes the second block's outputs repeat the names of the first's, so each
  // run has replacements to report.
  sandbox.WriteFile("X.IIW", Block() + Block());
  sandbox.WriteFile("out/X05.00", "old\n");
  // The first run would write this name, so changed contents would show that the dry run touched
  // it.
  sandbox.WriteFile("X05.03", "old too\n");
  std::vector<std::string> before;
  for (const std::string& name : sandbox.Files())
    before.push_back(name + ":" + sandbox.ReadFile(name));

  for (const Args& args : {Args{"-n", "all", "all", "X.IIW"},
                           Args{"--dry-run", "-o", "out", "--with-year", "all", "all", "X.IIW"}}) {
    SCOPED_TRACE(Joined(args));
    ToolResult result = sandbox.Run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find(" replaces the one written earlier in this run.\n"),
              std::string::npos)
        << result.err;
    // Two blocks with three characteristics each: 2 x 3 = 6 lines, the repeated names included.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 6) << result.out;
    std::vector<std::string> after;
    for (const std::string& name : sandbox.Files())
      after.push_back(name + ":" + sandbox.ReadFile(name));
    EXPECT_EQ(after, before);
  }
}

TEST(OptionsTest, DryRunRefusesWhatNamingWouldRefuse) {
  struct {
    const char* what;
    // Returns void, as ASSERT_EQ needs, since a failed one returns from the lambda. Lambdas
    // without captures convert to this pointer.
    void (*make)(const ToolSandbox&);
    const char* reason;
  } const cases[] = {
      {"an output kept from being written",
       [](const ToolSandbox& sandbox) {
         sandbox.WriteFile("X05.00", "old\n");
         // The refusal comes from the file's mode, so it needs a user bound by it, which root is
         // not.
         ASSERT_EQ(chmod(sandbox.Path("X05.00").c_str(), 0444), 0);
       },
       "Permission denied"},
      {"a directory under an output's name",
       [](const ToolSandbox& sandbox) {
         ASSERT_EQ(mkdir(sandbox.Path("X05.00").c_str(), 0755), 0);
         // Makes the directory visible in Files(), so the listing after the run shows it
         // untouched.
         sandbox.WriteFile("X05.00/kept", "old\n");
       },
       "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ToolSandbox sandbox;
    sandbox.WriteFile("X.IIW", Block());
    c.make(sandbox);
    const Names before = sandbox.Files();
    const std::string expected =
        Progress("X.IIW") + "Cannot write output file X05.00: " + c.reason + "\n";
    // The real run goes first and the dry runs must match it word for word. Since a refused run
    // leaves the listing as it was, all three can share the sandbox; even with -v, no "Would
    // write" comes before the refusal.
    for (const Args& args : {Args{"0", "5", "X.IIW"}, Args{"-n", "0", "5", "X.IIW"},
                             Args{"-n", "-v", "0", "5", "X.IIW"}}) {
      SCOPED_TRACE(Joined(args));
      ExpectRun(sandbox, args, {1, "", expected, before});
    }
  }
}

// With --strict a block that iiwg check warns about, whatever is selected
// of it, is not written: its warnings, then the report, end its input.
TEST(OptionsTest, StrictRefusesABlockThatCheckWarnsAbout) {
  // The second block, lines 37-72, is June's: h'F's values are lines 64-66,
  // its closing lines 67-72.
  auto june = [](const std::string& find, const std::string& replace) {
    std::string block = Block();
    // June gives the second block its own output, A06.00, so its absence shows which block was
    // refused; in May it would fall on A05.00.
    block.replace(block.find("2023   5"), 8, "2023   6");
    if (!find.empty()) block.replace(block.find(find), find.size(), replace);
    return block;
  };
  const std::string keyTotal =
      "A.IIW:38: warning: key total 57 differs from the sum of the day "
      "counts, 56\n";
  const std::string fails =
      "EXCEPTION: block fails the checks in ReadBlock.\n  while reading A.IIW, line 72\n";
  const std::string p = Progress("A.IIW");
  // The statistics case cuts two five-character fields at a line's end from 10 characters to 7, so
  // the last field has two characters left. "2.0  " fails because of the dot. In each refused case
  // the first block's A05.00 stays, or is still announced by -n.
  struct Case {
    const char* label;
    std::string second;
    Args args;
    Expected expected;
  } const cases[] = {
      {"sound",
       june("", ""),
       {"--strict", "0", "all", "A.IIW"},
       {0, "", p, {"A.IIW", "A05.00", "A06.00"}}},
      {"key total",
       june("  3  56", "  3  57"),
       {"--strict", "0", "all", "A.IIW"},
       {1, "", p + keyTotal + fails, {"A.IIW", "A05.00"}}},
      {"key total, without --strict",
       june("  3  56", "  3  57"),
       {"0", "all", "A.IIW"},
       {0, "", p, {"A.IIW", "A05.00", "A06.00"}}},
      {"key total, a month not selected",
       june("  3  56", "  3  57"),
       {"--strict", "0", "5", "A.IIW"},
       {1, "", p + keyTotal + fails, {"A.IIW", "A05.00"}}},
      {"a value of a characteristic not selected",
       june("280  287", "2.0  287"),
       {"--strict", "0", "all", "A.IIW"},
       {1,
        "",
        p +
            "A.IIW:64: warning: value field \"2.0  \" is neither five blanks nor digits plus "
            "letters\n" +
            fails,
        {"A.IIW", "A05.00"}}},
      {"a statistics line of a characteristic not selected",
       june("275  273  \r\n", "275  27\r\n"),
       {"--strict", "-n", "0", "all", "A.IIW"},
       {1,
        "Would write A05.00\n",
        p + "A.IIW:72: warning: statistics line ends inside a field\n" + fails,
        {"A.IIW"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ToolSandbox sandbox;
    sandbox.WriteFile("A.IIW", Block() + c.second);
    ExpectRun(sandbox, c.args, c.expected);
  }
  // An input error: with -k the next input is split.
  ToolSandbox sandbox;
  sandbox.WriteFile("A.IIW", Block() + june("  3  56", "  3  57"));
  sandbox.WriteFile("B.IIW", Block());
  // Only A.IIW ends early: its first block is written, its second refused, and B.IIW is split as
  // usual, but the status still tells of the failure.
  ExpectRun(
      sandbox, {"-k", "--strict", "0", "all", "A.IIW", "B.IIW"},
      {1, "", p + keyTotal + fails + Progress("B.IIW"), {"A.IIW", "A05.00", "B.IIW", "B05.00"}});
}

TEST(OptionsTest, KeepGoingEndsOnlyTheBrokenInput) {
  const std::string block = Block();
  ToolSandbox sandbox;
  sandbox.WriteFile("A.IIW", block);
  // B's first block is whole, its second cut off after the counts lines.
  std::string::size_type counts = block.find('\n', block.find('\n', block.find('\n') + 1) + 1);
  // counts is the offset of the third newline, so the copy keeps three whole lines and the cut
  // falls between lines, not inside one.
  sandbox.WriteFile("B.IIW", block + block.substr(0, counts + 1));
  sandbox.WriteFile("C.IIW", block);
  const Args inputs = {"A.IIW", "B.IIW", "C.IIW"};

  Args stop = {"0", "5"};
  stop.insert(stop.end(), inputs.begin(), inputs.end());
  ToolResult stopped = sandbox.Run(stop);
  EXPECT_EQ(stopped.status, 1);
  // Only the start of the report is compared, so the test does not depend on the exception's
  // wording or line number.
  const std::string report = Progress("A.IIW") + Progress("B.IIW") + "EXCEPTION: ";
  EXPECT_EQ(stopped.err.substr(0, report.size()), report);
  EXPECT_NE(stopped.err.find("\n  while reading B.IIW, line "), std::string::npos);
  EXPECT_EQ(sandbox.Files(), (Names{"A.IIW", "A05.00", "B.IIW", "B05.00", "C.IIW"}));

  Args keepGoing = {"-kv", "0", "5"};
  keepGoing.insert(keepGoing.end(), inputs.begin(), inputs.end());
  // The second run writes over A05.00 and B05.00 from the first without a report, as they were not
  // written in this run.
  ToolResult kept = sandbox.Run(keepGoing);
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.out, "Wrote A05.00\nWrote B05.00\nWrote C05.00\n");
  // Up to the failure both runs say the same. The count is 3 blocks, one from each input: B's cut
  // block is not in it, though B itself counts as an input.
  EXPECT_EQ(kept.err,
            stopped.err + Progress("C.IIW") + "3 files written from 3 blocks of 3 input files.\n");
  EXPECT_EQ(sandbox.Files(), (Names{"A.IIW", "A05.00", "B.IIW", "B05.00", "C.IIW", "C05.00"}));
}

}  // namespace
