// SPDX-License-Identifier: MIT
// The standard streams, descriptors 0, 1 and 2, as a run needs them: one
// closed when the program starts is opened on /dev/null, so that no file the
// run opens takes its number and receives the messages meant for it. The
// console layer then fails every write to it as on the closed descriptor
// (EBADF).
#ifndef IIWGSTRIP_IO_STANDARD_STREAMS_H_
#define IIWGSTRIP_IO_STANDARD_STREAMS_H_

// First thing in main, before any descriptor is opened. False where
// /dev/null cannot be opened: the program then ends at once, status 1.
bool HoldStandardStreams();

// Whether the standard input was closed when the program started: "-"
// then fails to open (EBADF) rather than read /dev/null.
bool StandardInputClosed();

#endif  // IIWGSTRIP_IO_STANDARD_STREAMS_H_
