// SPDX-License-Identifier: MIT
// The checks of a block as the reader hands it to them: each rule at its
// line, the values of a characteristic that is not stored included, and the
// split's refusal of a repeated name.
#include "iiwg/block_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "iiwg/text_file.h"
#include "tests/support/capture.h"
#include "tests/support/run_tool.h"

namespace {

// Stores nothing, as the engine does with a characteristic not selected.
class StoringNothing : public FromIIWG {
 public:
  // Reads the values by the base class's own routine but with storing switched off, so the checks
  // still get to see the fields.
  std::istream& ReadValues(std::istream& in, std::int16_t index) override {
    return ReadCharacteristicValues(in, index, false);
  }
};

std::vector<std::string> Texts(const std::vector<BlockWarning>& warnings) {
  std::vector<std::string> texts;
  texts.reserve(warnings.size());
  for (const BlockWarning& warning : warnings)
    texts.push_back(WarningLine("f.iiw", warning));
  return texts;
}

// The sound fixture with `find` replaced by `replace` wherever given.
std::string Damaged(const std::vector<std::pair<std::string, std::string>>& changes) {
  // The changes are made in turn, each at the first place its text is found in what the earlier
  // ones left.
  std::string text = ReadSourceFile("tests/fixtures/inspect/sound.iiw");
  for (const auto& [find, replace] : changes) {
    std::string::size_type at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    // EXPECT_NE reports a missing text but lets the test go on, and replace would throw at npos.
    if (at != std::string::npos) text.replace(at, find.size(), replace);
  }
  return text;
}

TEST(BlockChecks, EachRuleWarnsAtItsLineInLineOrder) {
  // No change adds or removes a line, so the line numbers of the sound fixture still hold. The
  // shortened statistics line has 12 characters instead of 15 and so ends two characters into its
  // third field.
  const std::string text = Damaged({
      {"250  251  252  253S 254", "250  251  252  2.3S 254"},  // a value, line 22
      {"100  100  100  \n100  100  100  \n100  100  100  \n",
       "100  100  100  \n100  100  10\n100  100  100  \n"},  // line 12
      {"   3   6   3   3", "   3   7   3   3"},              // key total, line 2
      {"     0 10000 20000     0 10000 20000", "     0 10000 20000     0 20000 10000"},  // line 7
      {"000316", "010316"},  // code of foF2, line 6
  });
  // Both readers must give the same warnings: a characteristic that is passed over is checked as
  // closely as one that is kept.
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "values stored" : "values not stored");
    ToolSandbox sandbox;
    sandbox.WriteFile("f.iiw", text);
    TextInputFile in(sandbox.Path("f.iiw").c_str());
    FromIIWG storing;
    StoringNothing passing;
    FromIIWG& reader = stored ? storing : static_cast<FromIIWG&>(passing);
    BlockChecks checks;
    // Has to come before the block is read, since the checks are handed its parts during the
    // reading.
    reader.CheckWith(&checks);
    in >> reader;
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(Texts(checks.Take()),
              (std::vector<std::string>{
                  "f.iiw:2: warning: key total 7 differs from the sum of the day counts, 6",
                  "f.iiw:6: warning: code 1 of foF2 differs from the standard code 0",
                  "f.iiw:7: warning: keys of day 2 are not ascending",
                  "f.iiw:12: warning: statistics line ends inside a field",
                  std::string("f.iiw:22: warning: value field \"2.3S \" is neither five "
                              "blanks nor digits plus letters"),
              }));
    // The first Take emptied the list, so a later block would not repeat these warnings.
    EXPECT_TRUE(checks.Take().empty());
    in >> reader;
    // The fixture holds a single block, and a read after the last one leaves the stream failed.
    EXPECT_TRUE(in.fail());
  }
}

TEST(BlockChecks, AStatisticsLineMustEndWithAField) {
  struct {
    std::string line;
    bool warned;
  } const cases[] = {
      {"", false},
      {"035  ", false},
      {"035  033  03", true},
      {"1", true},
      {std::string(120, '0'), false},
      {std::string(119, '0'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line: \"" + c.line + "\"");
    BlockChecks checks;
    // The 9 is arbitrary; it only has to come back in the warning's text.
    checks.CheckClosingLine(c.line, 9);
    std::vector<BlockWarning> warnings = checks.Take();
    EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(WarningLine("a/b.iiw", warnings[0]),
                "a/b.iiw:9: warning: statistics line ends inside a field");
    }
  }
}

TEST(BlockChecks, ANameRepeatedInItsBlockIsRefusedAtItsSecondCharacteristic) {
  FromIIWG block;
  block.characteristicCount = 3;
  // All three names are ten characters wide and equal once trimmed, but they are compared as they
  // stand, so only the first and the third are the same.
  block.names[0] = String("      foF2");
  block.names[1] = String("     foF2 ");
  block.names[2] = String("      foF2");
  // Characteristic 0 has no earlier one to be compared with, so it cannot be refused.
  RefuseRepeatedName(block, 0);
  RefuseRepeatedName(block, 1);  // blanks count
  // Compared with names 0 and 1; the match with name 0 ends the run.
  EXPECT_EQ(ExpectUnwind([&] { RefuseRepeatedName(block, 2); }),
            "EXCEPTION: characteristic name repeated in ReadValues.\n");
}

}  // namespace
