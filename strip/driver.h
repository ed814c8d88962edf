// SPDX-License-Identifier: MIT
// The driver: parses the two selections, then splits the input files in
// command-line order, one after the other, or on workers ahead of their turn
// with their files named and their messages written in that order.
//
// The threads of a run, and what each hands to the next:
//
// -j 1 (or one worker planned, or none started)
//   main thread        parses the selections; splits each input in its turn
//                      into a CommitterTarget: reads a block, writes each
//                      file in full, hands it to the OutputCommitter; its
//                      messages go to the committer too (its report sink).
//      --> files and messages, in their order, a few slots at a time
//   committer's thread started at the first file: names each file (with
//                      --sync, on stable storage first), writes each message
//                      in its turn; opens files ahead for the main thread,
//                      frees the files replaced when idle. The cleanup
//                      signals go to the main thread.
//
// -j N (two inputs or more, or a large one)
//   workers            each splits an input ahead of its turn, at most one
//                      ahead for each worker, into the input's InputTask:
//                      messages, files written out in full but unnamed,
//                      pieces, what the blocks held. A large input's worker
//                      tries pieces from guessed starts at cuts 2 MiB apart,
//                      each a task any worker runs, and keeps those that
//                      start where the one before ended. Workers take the
//                      cleanup signals and free the files replaced.
//      --> each task's entries, taken strictly in input order
//   main thread        takes the tasks in input order, names each file and
//                      writes each message itself (the committer names at
//                      once: its thread never starts); an input changed since
//                      it was read ahead is split again here, in its turn,
//                      into a CommitterTarget.
//
// Running out of memory, room or descriptors with workers: the main thread
// stops them, drops what they held and goes on alone, as with -j 1, from
// the step that failed.
#ifndef IIWGSTRIP_STRIP_DRIVER_H_
#define IIWGSTRIP_STRIP_DRIVER_H_

#include <cstdint>
#include <span>

#include "command/split_run.h"

// The jobs of a run that gives none, on `cores` cores: one a core, at most 16.
std::int32_t DefaultJobs(int cores);

// `operands`: the characteristics, the months, then the input files.
// Returns the exit status.
std::int16_t Drive(const SplitOptions& options, std::span<const char* const> operands);

#endif  // IIWGSTRIP_STRIP_DRIVER_H_
