#include "util/encoding.h"

#include <gtest/gtest.h>

TEST(Encoding, EuroSignIsByte0x80) {
    EXPECT_EQ(WideToNarrow(L"\u20ac"), "\x80");
    EXPECT_EQ(NarrowToWide("\x80"), L"\u20ac");
}
