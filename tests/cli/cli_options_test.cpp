#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct Parsed {
    int code;
    CliOptions options;
    std::string out;
    std::string err;
};

Parsed Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "quadrel-cli");
    Parsed parsed{};
    std::ostringstream out;
    std::ostringstream err;
    parsed.code = ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), parsed.options, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

TEST(CliOptionsTest, EveryOptionAndThePathsInOrder) {
    Parsed parsed =
        Parse({"-y", "b", "--restore", "-n", "-v", "--json", "--suffixes", "mp4|.mkv|*x*", "a|b", "--", "-c"});
    EXPECT_EQ(parsed.code, -1) << parsed.err;
    EXPECT_TRUE(parsed.options.yes);
    EXPECT_TRUE(parsed.options.restore);
    EXPECT_TRUE(parsed.options.dryRun);
    EXPECT_TRUE(parsed.options.verbose);
    EXPECT_TRUE(parsed.options.json);
    EXPECT_EQ(parsed.options.suffixes.value_or("none"), "mp4|.mkv|*x*");
    EXPECT_EQ(parsed.options.paths, (std::vector<std::string>{"b", "a|b", "-c"}));
}

TEST(CliOptionsTest, DefaultsAndLongForms) {
    Parsed plain = Parse({"a"});
    EXPECT_EQ(plain.code, -1);
    EXPECT_FALSE(plain.options.yes || plain.options.restore || plain.options.dryRun || plain.options.verbose ||
                 plain.options.json);
    EXPECT_FALSE(plain.options.suffixes.has_value());
    Parsed longForms = Parse({"--yes", "--dry-run", "--verbose", "a"});
    EXPECT_TRUE(longForms.options.yes && longForms.options.dryRun && longForms.options.verbose);
}

TEST(CliOptionsTest, HelpAndVersionEndWithZeroOnStandardOutput) {
    Parsed help = Parse({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
    EXPECT_NE(help.out.find("--suffixes"), std::string::npos);
    EXPECT_NE(help.out.find("--verbose"), std::string::npos);
    EXPECT_NE(help.out.find("--json"), std::string::npos);
    Parsed version = Parse({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "quadrel-cli " QUADREL_VERSION "\n");
}

TEST(CliOptionsTest, UsageErrorsEndWithTwoAndSaySo) {
    const std::vector<std::vector<const char*>> cases = {{}, {"--bogus", "a"}, {"--suffixes"}, {"-y"}};
    for (const auto& arguments : cases) {
        Parsed parsed = Parse(arguments);
        EXPECT_EQ(parsed.code, 2) << arguments.size();
        EXPECT_FALSE(parsed.err.empty());
    }
}

} // namespace
