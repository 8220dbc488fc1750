/*
 * Pins the exact wording of durations and times left, and checks that formatting and message
 * lookup return texts whole and in English when no catalogue is loaded.
 */
#include "cli/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessagesTest, DurationsReadAsSecondsAndMinutes) {
    // Rounding to tenths comes before the unit is chosen: 59949 ms gives 59.9 s, but 59950 ms
    // rounds to 60.0 and so reads as 1 min 0 s. Negative input reads as zero.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.0 s"},
        {4200, "4.2 s"},
        {4249, "4.2 s"},
        {59949, "59.9 s"},
        {59950, "1 min 0 s"},
        {185000, "3 min 5 s"},
        {3599999, "1 h 0 min 0 s"},
        {3723000, "1 h 2 min 3 s"},
        {-5, "0.0 s"},
    };
    for (const auto& [milliseconds, text] : cases)
        EXPECT_EQ(DurationText(milliseconds), text) << milliseconds;
}

TEST(MessagesTest, TimeLeftReadsInWholeSeconds) {
    EXPECT_EQ(RemainingText(0), "0 s");
    EXPECT_EQ(RemainingText(59), "59 s");
    EXPECT_EQ(RemainingText(65), "1 min 5 s");
    EXPECT_EQ(RemainingText(7322), "2 h 2 min 2 s");
}

TEST(MessagesTest, FormatHoldsTextsOfAnyLength) {
    const std::string path(5000, 'x');
    EXPECT_EQ(Format("%s: %llu", path.c_str(), 12ULL), path + ": 12");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(MessagesTest, WithoutACatalogueTextsStayEnglish) {
    EXPECT_STREQ(Tr("Go ahead?"), "Go ahead?");
    // The placeholder comes back unfilled: the count only selects the form.
    EXPECT_STREQ(TrN("%llu file", "%llu files", 1), "%llu file");
    EXPECT_STREQ(TrN("%llu file", "%llu files", 2), "%llu files");
    // The empty text is the catalogue's header, never a message.
    EXPECT_STREQ(Tr(""), "");
}

} // namespace
