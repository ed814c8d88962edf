// SPDX-License-Identifier: MIT
// Inputs that come otherwise than as a plain file: from the standard input
// ("-"), gzip-compressed, or both. Each gives the files and messages of the
// plain input, byte for byte, but for the names: "-" in messages, "stdin"
// as the outputs' base name. Compressed data that are corrupt or cut short
// fail that input only.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/gzip.h"
#include "tests/support/run_tool.h"

namespace {

using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;  // path -> bytes

std::string Sample(const std::string& name) {
  return ReadSourceFile("examples/" + name);
}

// The first `lines` lines of the text.
std::string Head(const std::string& text, int lines) {
  std::string::size_type end = 0;
  for (int n = 0; n < lines; ++n)
    end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

struct Outcome {
  ToolResult result;
  Files files;  // all but those made before the run
};

// Runs the tool on `files` in a fresh sandbox, `standardInput` on its
// standard input.
Outcome RunOn(const Files& files, const Args& args,
              const std::optional<std::string>& standardInput = std::nullopt) {
  ToolSandbox sandbox;
  for (const auto& [path, bytes] : files)
    sandbox.WriteFile(path, bytes);
  ToolOptions options;
  options.standardInput = standardInput;
  Outcome outcome{sandbox.Run(args, options), {}};
  for (const std::string& file : sandbox.Files()) {
    if (files.count(file) == 0) outcome.files[file] = sandbox.ReadFile(file);
  }
  return outcome;
}

// One input, in its plain form: its file name and the base name of its
// outputs.
struct Plain {
  const char* name;
  const char* outputBase;
  std::string bytes;
};

std::vector<Plain> Plains() {
  const std::string juliusruh = Sample("JULIUSRUH.IIW");
  return {
      {"JULIUSRUH.IIW", "JULIUSR", juliusruh},
      {"HOBART.IIW", "HOBART", Sample("HOBART.IIW")},
      // Cut inside its fourth block: the report names the line reached.
      {"CUT.IIW", "CUT", Head(juliusruh, 1000)},
  };
}

// Another way to give the same bytes: the operand, the bytes of the file or
// of the standard input, and the base name of the outputs.
struct Form {
  const char* what;
  std::string operand;
  std::string bytes;
  bool onStandardInput;
  std::string outputBase;
};

std::vector<Form> FormsOf(const Plain& plain) {
  const std::string& bytes = plain.bytes;
  const std::string compressed = plain.name + std::string(".gz");
  // Members that end inside a line, at a byte that is no line's end.
  std::size_t third = bytes.size() / 3;
  std::string members = Gzip(bytes.substr(0, third)) + Gzip(bytes.substr(third, third)) +
                        Gzip(bytes.substr(2 * third));
  return {
      {"the standard input", "-", bytes, true, "stdin"},
      {"compressed", compressed, Gzip(bytes), false, plain.outputBase},
      {"compressed, in three members", compressed, members, false, plain.outputBase},
      {"compressed on the standard input", "-", Gzip(bytes), true, "stdin"},
      {"compressed without compression", compressed, Gzip(bytes, Z_NO_COMPRESSION), false,
       plain.outputBase},
  };
}

TEST(InputSourcesTest, StandardInputAndCompressedDataGiveThePlainInputsFilesAndMessages) {
  const Files catalogue = {{"iondcat.srt", Sample("iondcat.srt")}};
  for (const Plain& plain : Plains()) {
    for (const Args& options : std::vector<Args>{{"-v"}, {"-k", "-j", "4"}}) {
      Files files = catalogue;
      files[plain.name] = plain.bytes;
      Args args = options;
      for (const char* operand : {"all", "all", plain.name})
        args.emplace_back(operand);
      const Outcome expected = RunOn(files, args);
      ASSERT_FALSE(expected.files.empty()) << plain.name;
      for (const Form& form : FormsOf(plain)) {
        SCOPED_TRACE(std::string(plain.name) + ", " + form.what + ", " + options[0]);
        Files formFiles = catalogue;
        if (!form.onStandardInput) formFiles[form.operand] = form.bytes;
        Args formArgs = args;
        formArgs.back() = form.operand;
        Outcome run = RunOn(formFiles, formArgs,
                            form.onStandardInput ? std::optional(form.bytes) : std::nullopt);
        EXPECT_EQ(run.result.status, expected.result.status);
        EXPECT_EQ(run.result.err, Replaced(expected.result.err, plain.name, form.operand));
        EXPECT_EQ(run.result.out,
                  Replaced(expected.result.out, "Wrote " + std::string(plain.outputBase),
                           "Wrote " + form.outputBase));
        Files outputs;
        for (const auto& [name, bytes] : expected.files)
          outputs[form.outputBase + name.substr(std::string(plain.outputBase).size())] = bytes;
        EXPECT_TRUE(run.files == outputs) << run.files.size() << " files, not " << outputs.size();
      }
    }
  }
}

// Those of its blocks read whole before the fault are written, as for any
// failed read; the input after it is split.
TEST(InputSourcesTest, CorruptOrCutCompressedDataFailThatInputOnly) {
  const std::string juliusruh = Sample("JULIUSRUH.IIW");
  const std::string whole = Gzip(juliusruh);
  std::string corrupt = whole;
  corrupt[whole.size() / 2] = static_cast<char>(corrupt[whole.size() / 2] ^ 0x40);
  const std::string catalogue = Sample("iondcat.srt");
  const Files plainOutputs =
      RunOn({{"J.IIW", juliusruh}, {"iondcat.srt", catalogue}}, {"0", "all", "J.IIW"}).files;
  ASSERT_EQ(plainOutputs.size(), 12u);
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"a byte changed", corrupt},
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"cut in its trailer", whole.substr(0, whole.size() - 4)},
      {"followed by text", whole + juliusruh},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Outcome run = RunOn(
        {{"J.IIW.gz", row.bytes}, {"HOBART.IIW", Sample("HOBART.IIW")}, {"iondcat.srt", catalogue}},
        {"0", "all", "J.IIW.gz", "HOBART.IIW"});
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, Progress("J.IIW.gz") +
                                  "Cannot read input file J.IIW.gz: corrupt compressed data\n" +
                                  Progress("HOBART.IIW"));
    std::size_t written = 0;
    for (const auto& [name, bytes] : plainOutputs) {
      if (run.files.count(name) == 0) continue;
      ++written;
      EXPECT_EQ(run.files.at(name), bytes) << name;
    }
    EXPECT_EQ(run.files.size(), written + 3) << "Hobart's three files, and earlier months only";
    for (const char* name : {"HOBART01.00", "HOBART02.00", "HOBART03.00"})
      EXPECT_EQ(run.files.count(name), 1u) << name;
  }
}

// "-" is the standard input wherever it stands among the inputs, also after
// "--"; "./-" is a file named "-"; a second "-" is refused before anything
// is read.
TEST(InputSourcesTest, DashIsTheStandardInputOnceAndDotSlashDashAFile) {
  const std::string hobart = Sample("HOBART.IIW");
  const std::string usage =
      "iiwgstrip: standard input named twice.\n"
      "Try \"iiwgstrip --help\" for help.\n";
  struct Row {
    const char* what;
    Files files;
    Args args;
    int status;
    std::string err;
    std::vector<std::string> outputs;
  } rows[] = {
      {"after --",
       {},
       {"-q", "--", "0", "all", "-"},
       0,
       "",
       {"stdin01.00", "stdin02.00", "stdin03.00"}},
      {"with -o",
       {{"out/.keep", ""}},
       {"-q", "-o", "out", "0", "1", "-"},
       0,
       "",
       {"out/stdin01.00"}},
      {"a file named -", {{"-", hobart}}, {"-q", "0", "1", "./-"}, 0, "", {"-01.00"}},
      {"twice", {}, {"0", "all", "-", "HOBART.IIW", "-"}, 1, usage, {}},
      {"twice after --", {}, {"--", "0", "all", "-", "-"}, 1, usage, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Files files = row.files;
    files["iondcat.srt"] = Sample("iondcat.srt");
    Outcome run = RunOn(files, row.args, hobart);
    EXPECT_EQ(run.result.status, row.status);
    EXPECT_EQ(run.result.err, row.err);
    std::vector<std::string> outputs;
    for (const auto& [name, bytes] : run.files)
      outputs.push_back(name);
    EXPECT_EQ(outputs, row.outputs);
  }
}

// Started with its standard input closed, the tool cannot read "-", and no
// file opened on the way, an input read ahead included, is taken for it.
TEST(InputSourcesTest, AClosedStandardInputDoesNotOpen) {
  ToolSandbox sandbox;
  sandbox.CopyFixture("examples/HOBART.IIW", "HOBART.IIW");
  sandbox.CopyFixture("examples/HOBART.IIW", "B.IIW");
  sandbox.CopyFixture("examples/iondcat.srt", "iondcat.srt");
  ToolOptions options;
  options.closedDescriptors = {0};
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    ToolResult result = sandbox.Run({"-j", jobs, "0", "all", "HOBART.IIW", "-", "B.IIW"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, Progress("HOBART.IIW") + Progress("-") +
                              "Cannot open input file -: Bad file descriptor\n" +
                              Progress("B.IIW"));
  }
}

}  // namespace
