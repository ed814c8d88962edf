// SPDX-License-Identifier: MIT
// A reader and writer over one record, as the engine is: a block read in
// can be written straight back.
#ifndef IIWGSTRIP_TESTS_SUPPORT_ROUNDTRIP_H_
#define IIWGSTRIP_TESTS_SUPPORT_ROUNDTRIP_H_

#include "iiwg/from_iiwg.h"
#include "iiwg/to_iiwg.h"

class Roundtrip : public FromIIWG, public ToIIWG {};

#endif  // IIWGSTRIP_TESTS_SUPPORT_ROUNDTRIP_H_
