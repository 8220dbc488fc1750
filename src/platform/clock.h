#pragma once

#include <cstdint>

/// Milliseconds of a steady clock; only differences between two readings mean anything.
std::int64_t MillisecondClock();
