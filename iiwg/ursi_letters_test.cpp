// SPDX-License-Identifier: MIT
#include "iiwg/ursi_letters.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

// Checks the lookup of single letters, then holds the whole table against the README. For the
// second, ReadmeRows picks the table's lines out of the file, and the test builds the same lines
// from UrsiLetters. The two lists are compared as text, so spacing and wording count too.
TEST(LetterMeaning, ListedLettersOnlyAndByTheirKind) {
  struct Case {
    LetterKind kind;
    char letter;
    std::optional<std::string_view> meaning;
  };
  // D appears under both kinds to show that the kind decides. The null character is what
  // ParseValueField stores for a blank, and it has no meaning either.
  const Case cases[] = {
      {LetterKind::kQualifying, 'D', "greater than"},
      {LetterKind::kDescriptive, 'D',
       "influenced or prevented by the upper limit of the frequency range"},
      {LetterKind::kQualifying, 'U', "uncertain or doubtful value"},
      {LetterKind::kDescriptive, 'S', "influenced or prevented by interference or atmospherics"},
      // Unlisted: another kind's letter, a small letter, a blank, anything else.
      {LetterKind::kQualifying, 'F', std::nullopt},
      {LetterKind::kDescriptive, 'U', std::nullopt},
      {LetterKind::kDescriptive, 'f', std::nullopt},
      {LetterKind::kQualifying, ' ', std::nullopt},
      {LetterKind::kDescriptive, 'X', std::nullopt},
      {LetterKind::kQualifying, '\0', std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LetterMeaning(c.kind, c.letter), c.meaning) << "letter '" << c.letter << "'";
}

// The rows of the README's table of the letters, as they stand.
std::vector<std::string> ReadmeRows() {
  std::vector<std::string> rows;
  std::istringstream readme(ReadSourceFile("README.md"));
  for (std::string line; std::getline(readme, line);) {
    // Matching the first cell leaves out the table's heading and the rest of the README.
    if (line.starts_with("| qualifying |") || line.starts_with("| descriptive |"))
      rows.push_back(line);
  }
  return rows;
}

TEST(UrsiLetters, TheReadmeListsTheSameTable) {
  std::vector<std::string> rows;
  for (const UrsiLetter& listed : UrsiLetters()) {
    std::string row =
        listed.kind == LetterKind::kQualifying ? "| qualifying | `" : "| descriptive | `";
    row += listed.letter;
    row += "` | ";
    row += listed.meaning;
    row += " |";
    rows.push_back(row);
  }
  // The fixed count catches a row dropped from both places, which the comparison below would pass.
  EXPECT_EQ(rows.size(), 16u);
  // Comparing whole vectors also finds missing, extra and reordered rows.
  EXPECT_EQ(ReadmeRows(), rows);
}

}  // namespace
