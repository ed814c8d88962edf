// SPDX-License-Identifier: MIT
#include "iiwg/ursi_letters.h"

namespace {

// Holds the letters and their meanings in one constant table, which UrsiLetters hands out whole
// and LetterMeaning searches. A letter is identified together with its kind, since D and E are
// listed under both with different meanings. The README test compares the rows in this order and
// word for word, so a change here needs the same change there.
constexpr UrsiLetter kLetters[] = {
    {LetterKind::kQualifying, 'D', "greater than"},
    {LetterKind::kQualifying, 'E', "less than"},
    {LetterKind::kQualifying, 'I', "missing value replaced by an interpolated value"},
    {LetterKind::kQualifying, 'J',
     "ordinary-component value deduced from the extraordinary component"},
    {LetterKind::kQualifying, 'U', "uncertain or doubtful value"},
    {LetterKind::kQualifying, 'Z', "value from the third magneto-ionic component"},
    {LetterKind::kDescriptive, 'A',
     "influenced or prevented by a lower thin layer (for example sporadic E)"},
    {LetterKind::kDescriptive, 'B', "influenced or prevented by absorption near fmin"},
    {LetterKind::kDescriptive, 'C',
     "influenced or prevented by non-ionospheric causes (for example equipment failure)"},
    {LetterKind::kDescriptive, 'D',
     "influenced or prevented by the upper limit of the frequency range"},
    {LetterKind::kDescriptive, 'E',
     "influenced or prevented by the lower limit of the frequency range"},
    {LetterKind::kDescriptive, 'F', "influenced or prevented by spread echoes"},
    {LetterKind::kDescriptive, 'G', "ionization density of the layer too small to measure"},
    {LetterKind::kDescriptive, 'R',
     "influenced or prevented by attenuation near a critical frequency"},
    {LetterKind::kDescriptive, 'S', "influenced or prevented by interference or atmospherics"},
    {LetterKind::kDescriptive, 'Y',
     "influenced or prevented by a lacuna (severe spread or missing trace)"},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run and nothing is copied.
std::span<const UrsiLetter> UrsiLetters() {
  return kLetters;
}

std::optional<std::string_view> LetterMeaning(LetterKind kind, char letter) {
  for (const UrsiLetter& listed : kLetters) {
    // Both have to match, and case counts: D is "greater than" as a qualifying letter but the
    // upper frequency limit as a descriptive one, and f finds nothing.
    if (listed.kind == kind && listed.letter == letter) return listed.meaning;
  }
  return std::nullopt;
}
