#include "strip/driver.h"

std::int16_t Drive(int, const char* const*) { return 0; }
