// The checks of one block.
#include "iiwg/block_checks.h"

#include <gtest/gtest.h>
