/*
 * Checks where LocateProgramFiles puts the settings file and the history folder, and that
 * CreateProgramFolders makes the folders for them. The environment is passed in as a map through
 * LookupIn, so the results do not depend on the variables of the machine. Locating comes first and
 * only yields paths; the folders are made by the second call.
 */
#include "settings/program_files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using Variables = std::map<std::string, std::string>;

// The lookup keeps a reference to the map and returns pointers into its strings, so the map must
// outlive it and stay unchanged. A missing name gives null, as getenv does, while an empty value
// gives an empty string.
EnvironmentLookup LookupIn(const Variables& variables) {
    return [&variables](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

struct InstalledCase {
    const char* name;
    Variables variables;
    const wchar_t* settingsFile;
    const wchar_t* historyFolder;
};

// An XDG value counts only when it is an absolute path; an empty or relative one falls back to the
// default below HOME. Each of the two variables is judged by itself. A separator at the end, as in
// "/s/", is not doubled.
const InstalledCase kInstalledCases[] = {
    {"xdg folders",
     {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_STATE_HOME", "/s/"}},
     L"/c/quadrel/quadrel.ini",
     L"/s/quadrel"},
    {"home defaults", {{"HOME", "/h"}}, L"/h/.config/quadrel/quadrel.ini", L"/h/.local/state/quadrel"},
    {"empty xdg values",
     {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}},
     L"/h/.config/quadrel/quadrel.ini",
     L"/h/.local/state/quadrel"},
    {"relative xdg values",
     {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "c"}, {"XDG_STATE_HOME", "./s"}},
     L"/h/.config/quadrel/quadrel.ini",
     L"/h/.local/state/quadrel"},
    {"one xdg value", {{"HOME", "/h"}, {"XDG_STATE_HOME", "/s"}}, L"/h/.config/quadrel/quadrel.ini", L"/s/quadrel"},
    {"non-ascii home",
     {{"HOME", "/home/\xE5\xBD\xB1"}},
     L"/home/影/.config/quadrel/quadrel.ini",
     L"/home/影/.local/state/quadrel"},
};

TEST(ProgramFiles, InstalledPlacesFollowTheXdgFolders) {
    TempFolder temp;
    for (const InstalledCase& test : kInstalledCases) {
        SCOPED_TRACE(test.name);
        // The temporary folder holds no .portable file, so each case counts as installed.
        ProgramFiles files = LocateProgramFiles(temp.wide("quadrel"), LookupIn(test.variables));
        EXPECT_FALSE(files.portable);
        EXPECT_EQ(files.settingsFile, test.settingsFile);
        EXPECT_EQ(files.historyFolder, test.historyFolder);
    }
}

TEST(ProgramFiles, APortableMarkerKeepsEverythingBesideTheExecutable) {
    TempFolder temp;
    // The file is empty, as its presence alone is what counts. Both XDG variables are set below to
    // show that the marker wins over them.
    WriteFile(temp.path() / "bin" / ".portable", "");
    Variables variables{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_STATE_HOME", "/s"}};
    ProgramFiles files = LocateProgramFiles(temp.wide("bin/quadrel"), LookupIn(variables));
    EXPECT_TRUE(files.portable);
    EXPECT_EQ(files.settingsFile, temp.wide("bin/quadrel.ini"));
    EXPECT_EQ(files.historyFolder, temp.wide("bin"));

    // The marker counts only beside the executable.
    files = LocateProgramFiles(temp.wide("bin/sub/quadrel"), LookupIn(variables));
    EXPECT_FALSE(files.portable);
    EXPECT_EQ(files.settingsFile, L"/c/quadrel/quadrel.ini");
}

TEST(ProgramFiles, FoldersAreCreatedOnDemand) {
    TempFolder temp;
    // HOME is not set, so the two XDG values have to be enough. The path a/state lacks two levels,
    // so parent folders must be made too.
    Variables variables{{"XDG_CONFIG_HOME", (temp.path() / "config").string()},
                        {"XDG_STATE_HOME", (temp.path() / "a/state").string()}};
    ProgramFiles files = LocateProgramFiles(temp.wide("quadrel"), LookupIn(variables));
    EXPECT_FALSE(fs::exists(temp.path() / "config"));
    ASSERT_TRUE(CreateProgramFolders(files));
    EXPECT_TRUE(fs::is_directory(temp.path() / "config" / "quadrel"));
    EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "state" / "quadrel"));
    // Folders that are already there count as success, so the call can be repeated.
    EXPECT_TRUE(CreateProgramFolders(files));

    // A file where a folder belongs.
    WriteFile(temp.path() / "blocked", "");
    // The parent is now a plain file, so the folder cannot be made. The call must report that
    // although the settings folder is in place.
    files.historyFolder = temp.wide("blocked/quadrel");
    EXPECT_FALSE(CreateProgramFolders(files));
}

} // namespace
