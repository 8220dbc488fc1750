/*
 * Checks that preparing the process gives UTF-8 character handling even under LC_ALL=C, and that
 * the clock counts milliseconds.
 */
#include "platform/clock.h"
#include "platform/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <thread>

TEST(PrepareProcess, SetsAUtf8CharacterTypeUnderTheCLocale) {
    ::setenv("LC_ALL", "C", 1);
    PrepareProcess();
    ::unsetenv("LC_ALL");
    EXPECT_EQ(std::string(nl_langinfo(CODESET)), "UTF-8");
    // The locale is process-wide, so it is put back.
    std::setlocale(LC_CTYPE, "C");
}

TEST(MillisecondClock, CountsMilliseconds) {
    const std::int64_t before = MillisecondClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::int64_t elapsed = MillisecondClock() - before;
    EXPECT_GE(elapsed, 30);
    // Counting microseconds would give at least 30000.
    EXPECT_LT(elapsed, 30000) << "not milliseconds";
}
