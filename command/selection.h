// SPDX-License-Identifier: MIT
// Selection lists: the user's choice of characteristic codes or months,
// written as "all" or as comma-separated numbers and ranges ("1,3-5,10").
#ifndef IIWGSTRIP_COMMAND_SELECTION_H_
#define IIWGSTRIP_COMMAND_SELECTION_H_

#include <cstdint>

#include "foundation/list.h"
#include "foundation/string.h"

// The selected values in the order written, ranges expanded upwards and
// duplicates kept. "all" in any case, and the empty selection, give the
// empty list, which selects everything. No bounds are applied beyond the
// 16-bit range (0 to 32767). A malformed selection is a fatal Invalid
// report.
List<std::int16_t> ParseStringToList(String selection);

// A selection of characteristics: as ParseStringToList, where a whole item
// may also be a standard characteristic name in any case ("foF2,M3000F2,16",
// "h'F", "Types Es"), which stands for its code. A range takes numbers only.
List<std::int16_t> ParseCharacteristicList(String selection);

// The command line's two selections, parsed on the calling thread: lists
// share their nodes, and only within one thread, so each worker parses its
// own from the same arguments.
struct Selections {
  List<std::int16_t> characteristics;
  List<std::int16_t> months;
};
Selections ParseSelections(const char* characteristics, const char* months);

#endif  // IIWGSTRIP_COMMAND_SELECTION_H_
