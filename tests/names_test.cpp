// SPDX-License-Identifier: MIT
// Outputs named by --names through the real binary: each field, braces,
// directories made below the output directory, the templates refused, the
// values a file holds that must not lead a name out of its directory, the
// dry run that makes nothing, and how --names and the other naming options
// meet.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// One May 2023 block of station STN, code ST001, with foF2, M3000F2 and h'F.
std::string Block() {
  return ReadSourceFile("tests/fixtures/three_chars.iiw");
}

// The block with `code` in the station code's columns 31-35 and, unless
// null, `name` in the station name's 1-30.
std::string WithStation(const std::string& code, const char* name = nullptr) {
  std::string block = Block();
  // Columns 31-35 are offsets 30 to 34. The code must be exactly five characters, blanks included,
  // or every later column of the line shifts.
  block.replace(30, 5, code);
  // Blanks fill the name up to 30: ".." gets 28 of them and an empty name 30. A name longer than
  // 30 would make the unsigned count wrap.
  if (name != nullptr)
    block.replace(0, 30, std::string(name) + std::string(30 - std::string(name).size(), ' '));
  return block;
}

std::string BadTemplate(const std::string& text) {
  return "iiwgstrip: bad value \"" + text +
         "\" for option \"--names\".\nTry \"iiwgstrip --help\" for help.\n";
}

bool IsDirectory(const ToolSandbox& sandbox, const std::string& relative) {
  struct stat info = {};
  return stat(sandbox.Path(relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(NamesTest, TheTemplateNamesEveryOutput) {
  const std::string p = Progress("ABCDEFGH.IIW");
  // Doubled braces stand for one: "{{{code}}}}}{{" reads as "{{", "{code}", "}}", "}}", "{{" and
  // gives "{00}}{" for code 00. In the default name, {short} is ABCDEF for the base ABCDEFGH.
  struct Row {
    const char* label;
    Args args;  // before the selections "0,16 5 ABCDEFGH.IIW"
    Names files;
  } const rows[] = {
      {"each field",
       {"--names", "{short}|{base}|{station}|{year}|{month}|{code}|{name}"},
       {"ABCDEF|ABCDEFGH|ST001|2023|05|00|foF2", "ABCDEF|ABCDEFGH|ST001|2023|05|16|h'F"}},
      {"the default, spelled out",
       {"--names", "{short}{month}.{code}"},
       {"ABCDEF05.00", "ABCDEF05.16"}},
      {"braces", {"--names", "{{{code}}}}}{{"}, {"{00}}{", "{16}}{"}},
      {"directories made below the input's",
       {"--names", "{station}/{year}/{name}.{code}"},
       {"ST001/2023/foF2.00", "ST001/2023/h'F.16"}},
      {"directories made and flushed with --sync",
       {"--sync", "--names", "{station}/{year}/{name}.{code}"},
       {"ST001/2023/foF2.00", "ST001/2023/h'F.16"}},
      {"directories made below -o",
       {"-o", "out", "--names", "a/{code}/{station}"},
       {"out/a/00/ST001", "out/a/16/ST001"}},
      {"--names wins over --full-names and --with-year in any order",
       {"--full-names", "--names", "{code}", "--with-year"},
       {"00", "16"}},
      {"the last --names counts", {"--names", "{code}", "--names", "x{code}"}, {"x00", "x16"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ToolSandbox sandbox;
    sandbox.WriteFile("ABCDEFGH.IIW", Block());
    // -o needs a directory that exists. Each row gets it, so each expected list below includes its
    // .keep file.
    sandbox.WriteFile("out/.keep", "");
    Args args = row.args;
    args.insert(args.end(), {"0,16", "5", "ABCDEFGH.IIW"});
    ToolResult result = sandbox.Run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, p);
    Names files = row.files;
    files.insert(files.end(), {"ABCDEFGH.IIW", "out/.keep"});
    // The order of Files() is part of the comparison, so the inputs appended last must be sorted
    // into place.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(sandbox.Files(), files);
  }
}

TEST(NamesTest, DirectoriesAreMadeWithTheModeOfMkdir) {
  ToolSandbox sandbox;
  sandbox.WriteFile("X.IIW", Block());
  // The tool inherits this mask, and 0777 without the bits of 027 is 0750.
  mode_t old = umask(027);
  ToolResult result = sandbox.Run({"-q", "--names", "{station}/{year}/{code}", "0", "5", "X.IIW"});
  // Restored before the first ASSERT, which would leave the function and pass the mask on to later
  // tests.
  umask(old);
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* directory : {"ST001", "ST001/2023"}) {
    struct stat info = {};
    ASSERT_EQ(stat(sandbox.Path(directory).c_str(), &info), 0) << directory;
    EXPECT_EQ(info.st_mode & 07777, 0750u) << directory;
  }
}

TEST(NamesTest, ABadTemplateEndsTheRunBeforeAnyFileIsRead) {
  // Refused are an empty template, an empty or unknown field, an unpaired brace, and a path
  // component that is empty, "." or ".."; a slash at either end leaves an empty component.
  const char* const templates[] = {
      "",           "{}",   "{stn}",    "{year",      "year}",     "/{station}",
      "{station}/", "a//b", "./{code}", "a/./{code}", "{code}/..", "../{code}",
  };
  for (const char* text : templates) {
    SCOPED_TRACE(text);
    ToolSandbox sandbox;
    sandbox.WriteFile("X.IIW", Block());
    // MISSING.IIW does not exist, so a run that got as far as its inputs would add messages to the
    // one expected.
    ToolResult result = sandbox.Run({"--names", text, "0", "5", "X.IIW", "MISSING.IIW"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, BadTemplate(text));
    EXPECT_EQ(sandbox.Files(), Names{"X.IIW"});
  }
}

TEST(NamesTest, WhatAFileHoldsNeverLeadsANameOutOfItsDirectory) {
  // In {station}, slashes, tabs and the byte 0x7f become "_", trailing blanks go, and a leading
  // dot gets "_" before it, so "../.." gives "_.._..". A blank code gives way to the station name,
  // and if that is blank too the directory is "_". The byte 0xe9 passes unchanged.
  struct Row {
    std::string code;
    const char* name;  // null: the block's
    const char* file;  // below out/
  } const rows[] = {
      {"../..", nullptr, "_.._../00"},
      {"a/b  ", nullptr, "a_b/00"},
      {".    ", nullptr, "_./00"},
      {"..   ", nullptr, "_../00"},
      {"     ", nullptr, "STN/00"},
      {"     ", "", "_/00"},
      {"     ", "..", "_../00"},
      {"\xe9t\xe9  ", nullptr, "\xe9t\xe9/00"},
      {std::string("a\tb") + '\x7f' + ' ', nullptr, "a_b_/00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    ToolSandbox sandbox;
    // With two directories above the output, a name that climbed by "../.." would still land
    // inside the sandbox, where Files() shows it.
    sandbox.WriteFile("box/in/X.IIW", WithStation(row.code, row.name));
    sandbox.WriteFile("box/out/.keep", "");
    ToolResult result = sandbox.Run(
        {"-q", "-o", "box/out", "--names", "{station}/{code}", "0", "5", "box/in/X.IIW"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sandbox.Files(),
              (Names{"box/in/X.IIW", "box/out/.keep", std::string("box/out/") + row.file}));
  }
}

TEST(NamesTest, ADryRunMakesNothingAndStillSeesNamesRepeated) {
  ToolSandbox sandbox;
  sandbox.WriteFile("a/X.IIW", Block());
  // One directory still to be made, spelled two ways.
  ToolResult result = sandbox.Run(
      {"-q", "-n", "--names", "new/{station}/{code}", "0", "5", "a/X.IIW", "./a/X.IIW"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Would write a/new/ST001/00\nWould write ./a/new/ST001/00\n");
  // a/new does not exist, so the two spellings cannot be matched through the device and inode of
  // the finished directory, yet the second output is still recognised as the first.
  EXPECT_EQ(result.err,
            "Output file ./a/new/ST001/00 replaces the one written earlier in this run.\n" +
                LastWord(1, true));
  EXPECT_EQ(sandbox.Files(), Names{"a/X.IIW"});
  // Files() lists no empty directories, so one left behind needs its own check.
  EXPECT_FALSE(IsDirectory(sandbox, "a/new"));

  // The real run makes them, and sees the same.
  result = sandbox.Run({"-q", "--names", "new/{station}/{code}", "0", "5", "a/X.IIW", "./a/X.IIW"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.err,
      "Output file ./a/new/ST001/00 replaces the one written earlier in this run.\n" + LastWord(1));
  EXPECT_EQ(sandbox.Files(), (Names{"a/X.IIW", "a/new/ST001/00"}));
}

TEST(NamesTest, ADirectoryThatCannotBeMadeIsAnOutputThatCannotBeWritten) {
  struct Row {
    const char* label;
    // Null leaves out itself unmade: the run makes the directories a template asks for, but not
    // the one -o names.
    const char* inTheWay;  // below out/
    bool link;             // a symbolic link to nowhere, else a file
    const char* report;
  } const rows[] = {
      {"a file in the way", "ST001", false,
       "Cannot write output file out/ST001/2023/00: Not a directory\n"},
      {"a link to nowhere in the way", "ST001", true,
       "Cannot write output file out/ST001/2023/00: No such file or directory\n"},
      {"the output directory missing", nullptr, false,
       "Cannot write output file out/ST001/2023/00: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ToolSandbox sandbox;
    sandbox.WriteFile("X.IIW", Block());
    Names files = {"X.IIW"};
    if (row.inTheWay != nullptr) {
      sandbox.WriteFile("out/.keep", "");
      files.push_back("out/.keep");
      std::string path = sandbox.Path(std::string("out/") + row.inTheWay);
      if (row.link) {
        ASSERT_EQ(symlink("nowhere", path.c_str()), 0);
      } else {
        sandbox.WriteFile(std::string("out/") + row.inTheWay, "");
        files.push_back(std::string("out/") + row.inTheWay);
      }
    }
    // Two outputs are selected but one report is expected: the first failure ends the run.
    ToolResult result =
        sandbox.Run({"-q", "-o", "out", "--names", "{station}/{year}/{code}", "0,3", "5", "X.IIW"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, row.report);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(sandbox.Files(), files);
  }
}

TEST(NamesTest, TheLastWordCountsTheOutputsThatReplacedOthers) {
  // The rows and the runs after them share this sandbox. Files left by an earlier run are
  // overwritten without a report, since only outputs of the same run count.
  ToolSandbox sandbox;
  sandbox.WriteFile("A.IIW", Block());
  sandbox.WriteFile("B.IIW", Block());
  const std::string replaces = " replaces the one written earlier in this run.\n";
  // In the first row two inputs with two codes each make four outputs under two names, so B's two
  // replace A's and the last word counts 2. {base} keeps A00 and B00 apart, which leaves nothing
  // to report.
  struct Row {
    Args args;
    std::string err;
  } const rows[] = {
      {{"-q", "--names", "{station}.{code}", "0,3", "5", "A.IIW", "B.IIW"},
       "Output file ST001.00" + replaces + "Output file ST001.03" + replaces + LastWord(2)},
      // After the summary; none where nothing was replaced.
      {{"-qv", "--names", "{station}", "0", "5", "A.IIW", "B.IIW"},
       "Output file ST001" + replaces + "2 files written from 2 blocks of 2 input files.\n" +
           LastWord(1)},
      {{"-q", "--names", "{base}{code}", "0", "5", "A.IIW", "B.IIW"}, ""},
  };
  for (const Row& row : rows) {
    ToolResult result = sandbox.Run(row.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, row.err);
  }
  // A run stopped by a report ends with it; one that goes on past it
  // reaches its end.
  sandbox.WriteFile("CUT.IIW", Block().substr(0, 1500));
  const std::string cut =
      "EXCEPTION: input ends inside a block in ReadBlock.\n  while reading CUT.IIW, line 29\n";
  // The replacement by B comes before the cut input stops the run, so the report comes last and no
  // count follows.
  ToolResult result =
      sandbox.Run({"-q", "--names", "{station}", "0", "5", "A.IIW", "B.IIW", "CUT.IIW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Output file ST001" + replaces + cut);
  // With -k the cut input's report comes first, B still replaces A's output, and the count is
  // given although the status stays 1.
  result = sandbox.Run({"-qk", "--names", "{station}", "0", "5", "A.IIW", "CUT.IIW", "B.IIW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, cut + "Output file ST001" + replaces + LastWord(1));
}

}  // namespace
