// SPDX-License-Identifier: MIT
// The split of one input: whole, on the main thread or a worker, or, on a
// worker, in pieces shared out among the workers. Either way the messages,
// the files and what the blocks held come out as the sequential split of
// that input gives them, to the target of the split: on a worker, its task.
#ifndef IIWGSTRIP_STRIP_INPUT_SPLIT_H_
#define IIWGSTRIP_STRIP_INPUT_SPLIT_H_

#include <cstddef>
#include <cstdint>

#include "command/split_run.h"
#include "foundation/list.h"
#include "strip/input_task.h"
#include "strip/input_workers.h"
#include "strip/split_target.h"

// Pieces of about this size share out a large input: big enough that each
// costs little more than its blocks, small enough that the last is not long
// split alone. An input of two pieces or more is worth sharing out.
constexpr std::int64_t kPieceBytes = 2 << 20;

// Splits input file `name` into `target`; false when it could not be opened
// or read, or, in a run that keeps going, its contents were at fault.
bool StripFile(const char* name, const List<std::int16_t>& characteristics,
               const List<std::int16_t>& months, SplitRun& run, SplitTarget& target);

// The same for a large regular file, into `task`, which the calling worker
// of `workers` runs, in pieces, at most `maxPieces` of them waiting to be
// named and as many tried ahead. The selections are the command line's,
// parsed anew on each worker.
bool StripInPieces(const char* name, const char* characteristics, const char* months, SplitRun& run,
                   InputTask& task, InputWorkers& workers, std::size_t maxPieces);

#endif  // IIWGSTRIP_STRIP_INPUT_SPLIT_H_
