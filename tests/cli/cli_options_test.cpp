/*
 * Checks how ParseCommandLine turns an argument list into CliOptions, a return code and text on
 * two streams, without starting a process. The tests go through Parse, which builds the argument
 * array, captures both streams and hands everything back in one Parsed. A code of -1 means the
 * options are usable and the program may go on; 0 (help, version) and 2 (usage error) are codes to
 * end with. Streams and options are new for each call, so no case can affect another.
 */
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
    // Argument 0 is the program's name, so an empty list still gives a count of 1. The vector is
    // taken by value, which leaves the caller's list unchanged. No null pointer follows the last
    // argument: the count alone marks the end.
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
    // Options and paths are mixed on purpose: "b" stands before --restore, yet is still the first
    // path. The bare "--" ends the options, so "-c" is kept as a path, and "a|b" is not split.
    Parsed parsed =
        Parse({"-y", "b", "--restore", "-n", "-v", "--json", "--suffixes", "mp4|.mkv|*x*", "a|b", "--", "-c"});
    EXPECT_EQ(parsed.code, -1) << parsed.err;
    EXPECT_TRUE(parsed.options.yes);
    EXPECT_TRUE(parsed.options.restore);
    EXPECT_TRUE(parsed.options.dryRun);
    EXPECT_TRUE(parsed.options.verbose);
    EXPECT_TRUE(parsed.options.json);
    // The fallback differs from the expected text, so an unset option fails the comparison instead
    // of being read while empty.
    EXPECT_EQ(parsed.options.suffixes.value_or("none"), "mp4|.mkv|*x*");
    EXPECT_EQ(parsed.options.paths, (std::vector<std::string>{"b", "a|b", "-c"}));
}

TEST(CliOptionsTest, PathsMayComeFromAListAlone) {
    // Here "-" is the value of --files-from and is accepted; as a path of its own it is a usage
    // error.
    Parsed list = Parse({"--files-from", "-", "-0", "-q"});
    EXPECT_EQ(list.code, -1) << list.err;
    EXPECT_EQ(list.options.filesFrom.value_or("none"), "-");
    EXPECT_TRUE(list.options.nulSeparated);
    EXPECT_TRUE(list.options.quiet);
    EXPECT_TRUE(list.options.paths.empty());
    Parsed both = Parse({"--quiet", "--null", "--files-from=list.txt", "a"});
    EXPECT_EQ(both.code, -1) << both.err;
    EXPECT_EQ(both.options.filesFrom.value_or("none"), "list.txt");
    EXPECT_TRUE(both.options.quiet && both.options.nulSeparated);
    EXPECT_EQ(both.options.paths, std::vector<std::string>{"a"});
}

TEST(CliOptionsTest, DefaultsAndLongForms) {
    Parsed plain = Parse({"a"});
    EXPECT_EQ(plain.code, -1);
    EXPECT_FALSE(plain.options.yes || plain.options.restore || plain.options.dryRun || plain.options.verbose ||
                 plain.options.json || plain.options.quiet || plain.options.nulSeparated);
    EXPECT_FALSE(plain.options.suffixes.has_value());
    EXPECT_FALSE(plain.options.filesFrom.has_value());
    EXPECT_FALSE(plain.options.jobs.has_value());
    Parsed longForms = Parse({"--yes", "--dry-run", "--verbose", "a"});
    EXPECT_TRUE(longForms.options.yes && longForms.options.dryRun && longForms.options.verbose);
    // 1 and 64 are the ends of the accepted range; 0 and 65 are among the usage errors below. An
    // unset value becomes 0 and fails.
    EXPECT_EQ(Parse({"-j", "1", "a"}).options.jobs.value_or(0), 1);
    EXPECT_EQ(Parse({"--jobs=64", "a"}).options.jobs.value_or(0), 64);
}

TEST(CliOptionsTest, HelpAndVersionEndWithZeroOnStandardOutput) {
    Parsed help = Parse({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
    EXPECT_NE(help.out.find("--suffixes"), std::string::npos);
    EXPECT_NE(help.out.find("--verbose"), std::string::npos);
    EXPECT_NE(help.out.find("--json"), std::string::npos);
    EXPECT_NE(help.out.find("--quiet"), std::string::npos);
    EXPECT_NE(help.out.find("--files-from"), std::string::npos);
    // Every exit code is explained.
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  129, 130, 143\n"})
        EXPECT_NE(help.out.find(code), std::string::npos) << code;
    Parsed version = Parse({"--version"});
    EXPECT_EQ(version.code, 0);
    // Adjacent literals are joined at compile time, so QUADREL_VERSION must expand to a string
    // literal.
    EXPECT_EQ(version.out, "quadrel-cli " QUADREL_VERSION "\n");
}

TEST(CliOptionsTest, UsageErrorsEndWithTwoAndSaySoUnderTheProgramsName) {
    // The empty list and "-y" alone lack a path or list, and "-0" comes without --files-from.
    // Verbose and quiet exclude each other in short and long form.
    const std::vector<std::vector<const char*>> cases = {{},
                                                         {"--bogus", "a"},
                                                         {"--suffixes"},
                                                         {"-y"},
                                                         {"--files-from"},
                                                         {"-0", "a"},
                                                         {"-"},
                                                         {"a", "-", "b"},
                                                         {"-v", "-q", "a"},
                                                         {"--quiet", "--verbose", "a"},
                                                         {"--jobs", "0", "a"},
                                                         {"-j", "65", "a"},
                                                         {"--jobs", "many", "a"}};
    for (const auto& arguments : cases) {
        Parsed parsed = Parse(arguments);
        EXPECT_EQ(parsed.code, 2) << arguments.size();
        EXPECT_TRUE(parsed.err.starts_with("quadrel-cli: ")) << parsed.err;
        EXPECT_NE(parsed.err.find("--help"), std::string::npos) << parsed.err;
        EXPECT_EQ(parsed.out, "");
    }
}

} // namespace
