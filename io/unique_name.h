// SPDX-License-Identifier: MIT
// Fresh file names: six letters and digits, different in every call, for
// names made with O_EXCL (the flag, not the name, makes them safe).
#ifndef IIWGSTRIP_IO_UNIQUE_NAME_H_
#define IIWGSTRIP_IO_UNIQUE_NAME_H_

#include <string>

// Appends the six characters to `name`, within its capacity if it has room.
void AppendUniqueSuffix(std::string& name);

#endif  // IIWGSTRIP_IO_UNIQUE_NAME_H_
