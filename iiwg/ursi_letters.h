// SPDX-License-Identifier: MIT
// The URSI qualifying and descriptive letters of a value field (its fourth
// and fifth characters) and their meanings, after the URSI handbook of
// ionogram interpretation. A letter not listed has no meaning here: it is
// shown as it stands, never with a guessed one. README.md lists the same
// table; a test keeps the two alike.
#ifndef IIWGSTRIP_IIWG_URSI_LETTERS_H_
#define IIWGSTRIP_IIWG_URSI_LETTERS_H_

#include <optional>
#include <span>
#include <string_view>

enum class LetterKind { kQualifying, kDescriptive };

struct UrsiLetter {
  LetterKind kind;
  char letter;
  std::string_view meaning;
};

// Every listed letter, qualifying ones first, each kind in alphabetical order.
std::span<const UrsiLetter> UrsiLetters();

// The meaning of `letter` as a letter of `kind`; nothing when it is not listed.
std::optional<std::string_view> LetterMeaning(LetterKind kind, char letter);

#endif  // IIWGSTRIP_IIWG_URSI_LETTERS_H_
