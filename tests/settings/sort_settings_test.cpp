/*
 * Checks how settings are read, written and located, giving each fixture test its own quadrel.ini
 * path in a fresh folder. Most tests put exact bytes on disk and compare the loaded record, or
 * save a record and compare the file byte for byte. A load works on top of the record it is given,
 * so the values held before are part of a test's input. The last tests need no file and check how
 * list entries are joined and how the path follows from the executable's.
 */
#include "settings/sort_settings.h"

#include "platform/file_system.h"
#include "support/temp_folder.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Entries = std::vector<std::wstring>;

// The bytes a default record is saved as, with a UTF-8 byte order mark, CRLF line ends and a space
// after the equals sign even when the value is empty. Whole files are compared with it, so a
// change of spacing or key order shows in several tests.
const std::string kDefaultFile = "\xEF\xBB\xBF[INI_PRESUFFIX]\r\n"
                                 "INI_REMPATH = true\r\n"
                                 "INI_PATH_DIRS = \r\n"
                                 "INI_PATH_FILES = \r\n"
                                 "INI_FILE_SUFFIXS = *\r\n";

class SettingsFile : public ::testing::Test {
protected:
    // Stays first: file is built from temp and path from file, and members are initialised in the
    // order they are declared.
    TempFolder temp;
    std::filesystem::path file = temp.path() / "quadrel.ini";
    std::wstring path = ToWide(file);

    // The settings passed in are the values held before the load. The error number of LoadSettings
    // is dropped here, so a test that needs it calls LoadSettings itself.
    SortSettings LoadText(const std::string& bytes, SortSettings settings = {}) {
        WriteFile(file, bytes);
        LoadSettings(path, settings);
        return settings;
    }
};

TEST_F(SettingsFile, FirstStartWritesTheDefaults) {
    SortSettings settings;
    // A missing file is no error for LoadSettings: it returns 0 and creates the file, while
    // ReadSettings returns ENOENT for the same state.
    EXPECT_EQ(LoadSettings(path, settings), 0);
    EXPECT_EQ(ReadFile(file), kDefaultFile);
    EXPECT_TRUE(settings.rememberPaths);
    EXPECT_EQ(settings.suffixes, Entries{L"*"});
}

// A file that is there but cannot be read is no missing file: it is neither filled with defaults nor replaced.
TEST_F(SettingsFile, AFileThatCannotBeReadIsReportedAndLeftAlone) {
    // A folder in the file's place fails to read for root as well, so this case needs no skip.
    std::filesystem::create_directory(file);
    SortSettings settings;
    // Differs from the default *, so a load that reset the record before failing would show.
    settings.suffixes = {L"mkv"};
    EXPECT_EQ(LoadSettings(path, settings), EISDIR);
    EXPECT_EQ(settings.suffixes, Entries{L"mkv"});
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

// Reading alone never writes: a missing file is ENOENT and stays missing.
TEST_F(SettingsFile, ReadingAMissingFileWritesNothing) {
    SortSettings settings;
    EXPECT_EQ(ReadSettings(path, settings), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A file that may not be read is kept as it is (root reads every file, so this needs another user).
TEST_F(SettingsFile, AFileThatMayNotBeReadIsKept) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read every file";
    WriteFile(file, "[INI_PRESUFFIX]\r\nINI_FILE_SUFFIXS=mkv\r\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    SortSettings settings;
    EXPECT_EQ(LoadSettings(path, settings), EACCES);
    // The test itself needs read permission again to compare the bytes.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_EQ(ReadFile(file), "[INI_PRESUFFIX]\r\nINI_FILE_SUFFIXS=mkv\r\n");
}

TEST_F(SettingsFile, SaveWritesFiveLinesFromTheRecord) {
    // The one folder entry holds a bar of its own. Entries are joined with bars unescaped, so it
    // comes back below as two, /v/视频 and /w.
    SortSettings settings{false, {L"/v/视频|/w"}, {L"/a/1.mp4", L"/b/😀.mkv"}, {L"mp4", L".mkv", L"*.av?"}};
    SaveSettings(path, settings);
    EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF[INI_PRESUFFIX]\r\n"
                              "INI_REMPATH = false\r\n"
                              "INI_PATH_DIRS = /v/\xE8\xA7\x86\xE9\xA2\x91|/w\r\n"
                              "INI_PATH_FILES = /a/1.mp4|/b/\xF0\x9F\x98\x80.mkv\r\n"
                              "INI_FILE_SUFFIXS = mp4|.mkv|*.av?\r\n");

    SortSettings loaded;
    LoadSettings(path, loaded);
    EXPECT_FALSE(loaded.rememberPaths);
    EXPECT_EQ(loaded.folders, (Entries{L"/v/视频", L"/w"}));
    EXPECT_EQ(loaded.files, (Entries{L"/a/1.mp4", L"/b/😀.mkv"}));
    EXPECT_EQ(loaded.suffixes, (Entries{L"mp4", L".mkv", L"*.av?"}));
}

TEST_F(SettingsFile, ChoicesAreWrittenOnlyWhenTheyDifferFromTheirDefaults) {
    SortSettings settings;
    settings.hiddenFolders = true;
    settings.exclude = {L"keep*", L"临时"};
    // Zero is a choice that differs from the default and needs its line; a save that wrote only
    // non-zero depths would lose it.
    settings.maxDepth = 0;
    SaveSettings(path, settings);
    EXPECT_EQ(ReadFile(file), kDefaultFile + "INI_HIDDEN_DIRS = true\r\n"
                                             "INI_EXCLUDE = keep*|\xE4\xB8\xB4\xE6\x97\xB6\r\n"
                                             "INI_MAX_DEPTH = 0\r\n");
    SortSettings loaded;
    LoadSettings(path, loaded);
    EXPECT_TRUE(loaded.hiddenFolders);
    EXPECT_EQ(loaded.exclude, (Entries{L"keep*", L"临时"}));
    EXPECT_EQ(loaded.maxDepth, 0);

    // Saving defaults over the longer file drops the three optional lines again, because nothing
    // of the old file is merged in.
    SaveSettings(path, SortSettings{});
    EXPECT_EQ(ReadFile(file), kDefaultFile);
    // A depth of -7 is read as -1. An empty exclude value gives no entries at all, unlike an empty
    // suffix value, which gives one empty entry.
    loaded = LoadText("[INI_PRESUFFIX]\nINI_MAX_DEPTH = -7\nINI_EXCLUDE = \n");
    EXPECT_EQ(loaded.maxDepth, -1);
    EXPECT_TRUE(loaded.exclude.empty());
}

TEST_F(SettingsFile, WorkerCountsOutOfRangeAreTheProgramsOwnChoice) {
    SortSettings settings;
    settings.workers = 12;
    SaveSettings(path, settings);
    EXPECT_EQ(ReadFile(file), kDefaultFile + "INI_WORKERS = 12\r\n");
    SortSettings loaded;
    LoadSettings(path, loaded);
    EXPECT_EQ(loaded.workers, 12);
    // Both sides of the range and a word that is no number end at 0, while 64, the upper limit, is
    // kept.
    for (const char* value : {"0", "-3", "65", "many"})
        EXPECT_EQ(LoadText(std::string("[INI_PRESUFFIX]\nINI_WORKERS = ") + value + "\n").workers, 0) << value;
    EXPECT_EQ(LoadText("[INI_PRESUFFIX]\nINI_WORKERS = 64\n").workers, 64);
}

// The flag before the load matters because unknown text leaves it alone: maybe gives true from
// true and false from false.
struct FlagCase {
    const char* value;
    bool before;
    bool after;
};

// gtest finds this overload by its name and uses it to describe a parameter; an empty value would
// otherwise be invisible.
void PrintTo(const FlagCase& c, std::ostream* out) {
    *out << (*c.value == '\0' ? "empty" : c.value) << (c.before ? " when on" : " when off");
}

// Takes WithParamInterface and not TestWithParam, which would bring in a second Test base beside
// the one of SettingsFile.
class RememberFlag : public SettingsFile, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(RememberFlag, ReadsTheFirstLetters) {
    SortSettings before;
    before.rememberPaths = GetParam().before;
    SortSettings loaded = LoadText(std::string("[INI_PRESUFFIX]\nINI_REMPATH = ") + GetParam().value + "\n", before);
    EXPECT_EQ(loaded.rememberPaths, GetParam().after) << GetParam().value;
}

// Texts for no start with the flag on and texts for yes with it off, so the load has to change it
// to pass. The lone o begins both on and off and must not switch the flag on.
INSTANTIATE_TEST_SUITE_P(Values, RememberFlag,
                         ::testing::Values(FlagCase{"no", true, false}, FlagCase{"0", true, false},
                                           FlagCase{"False", true, false}, FlagCase{"off", true, false},
                                           FlagCase{"Yes", false, true}, FlagCase{"1", false, true},
                                           FlagCase{"ON", false, true}, FlagCase{"maybe", true, true},
                                           FlagCase{"maybe", false, false}, FlagCase{"", true, true},
                                           FlagCase{"o", false, false}),
                         [](const ::testing::TestParamInfo<FlagCase>& param) {
                             // Test names must be non-empty and unique, so the empty value gets a
                             // word and the two maybe cases differ by their starting flag.
                             const std::string value = *param.param.value == '\0' ? "Empty" : param.param.value;
                             return value + (param.param.before ? "_WhenOn" : "_WhenOff");
                         });

TEST_F(SettingsFile, NamesMatchWithoutRegardToCase) {
    SortSettings loaded = LoadText("[ini_presuffix]\r\nini_rempath = no\r\nIni_Path_Dirs = /a|/b\r\n"
                                   "ini_file_suffixs = mp4\r\n");
    EXPECT_FALSE(loaded.rememberPaths);
    EXPECT_EQ(loaded.folders, (Entries{L"/a", L"/b"}));
    EXPECT_EQ(loaded.suffixes, Entries{L"mp4"});
}

TEST_F(SettingsFile, MissingSectionKeepsTheRecordButSplitsEmptyLists) {
    // Keys under another section do not count, so the flag and the suffixes keep their defaults.
    // The folder and file lists still end with one empty string each, which code that walks them
    // must expect.
    SortSettings loaded = LoadText("[OTHER]\nINI_REMPATH = no\nINI_FILE_SUFFIXS = mp4\n");
    EXPECT_TRUE(loaded.rememberPaths);
    EXPECT_EQ(loaded.folders, Entries{L""});
    EXPECT_EQ(loaded.files, Entries{L""});
    EXPECT_EQ(loaded.suffixes, Entries{L"*"});
}

// A key that is present without a value replaces the default *, and the result is a list of one
// empty string, not an empty list.
TEST_F(SettingsFile, EmptySuffixValueGivesOneEmptyEntry) {
    SortSettings loaded = LoadText("[INI_PRESUFFIX]\nINI_FILE_SUFFIXS = \n");
    EXPECT_EQ(loaded.suffixes, Entries{L""});
}

TEST_F(SettingsFile, CommentsAndOtherSectionsAreGoneAfterASave) {
    // The record has no room for notes, the EXTRA section or INI_OTHER, so they cannot be written
    // back. The path lists are saved as empty text whether they hold no entry or one empty entry.
    SortSettings loaded = LoadText("; hand-written\r\n[EXTRA]\r\nKEY = 1\r\n[INI_PRESUFFIX]\r\n# note\r\n"
                                   "INI_REMPATH = true\r\nINI_OTHER = x\r\nINI_FILE_SUFFIXS = *\r\n");
    SaveSettings(path, loaded);
    EXPECT_EQ(ReadFile(file), kDefaultFile);
}

TEST_F(SettingsFile, FileCutAtEveryLengthLoads) {
    SortSettings full{false, {L"/v/视频|/w"}, {L"/a/1.mp4"}, {L"mp4", L".mkv"}};
    SaveSettings(path, full);
    const std::string bytes = ReadFile(file);
    // Without this, a save that wrote next to nothing would leave the loop hardly any cuts to try.
    ASSERT_GT(bytes.size(), 100u);
    // The cuts run from an empty file through the byte order mark, the keys and the middle of
    // multi-byte letters. A shortened file only has to load without crashing; the values are
    // checked at full length alone.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SortSettings loaded = LoadText(bytes.substr(0, length));
        if (length == bytes.size()) {
            EXPECT_EQ(loaded.folders, (Entries{L"/v/视频", L"/w"}));
            EXPECT_FALSE(loaded.rememberPaths);
        }
    }
}

TEST_F(SettingsFile, FailedSaveLeavesNothingBehind) {
    // A folder stands where the file should go: the save must neither replace it nor leave a temporary file.
    std::filesystem::create_directory(file);
    WriteFile(file / "inside.txt", "keep");
    SaveSettings(path, SortSettings{});
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(ReadFile(file / "inside.txt"), "keep");
    // The folder itself is the one entry allowed; a leftover temporary file would be a second.
    std::vector<std::filesystem::path> entries(std::filesystem::directory_iterator(temp.path()), {});
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(SettingsFile, SaveReplacesAnOlderFileWhole) {
    // Longer than the default file, so a save that wrote over the start without shortening the
    // file would leave a tail of x.
    WriteFile(file, std::string(5000, 'x'));
    SaveSettings(path, SortSettings{});
    EXPECT_EQ(ReadFile(file), kDefaultFile);
    std::vector<std::filesystem::path> entries(std::filesystem::directory_iterator(temp.path()), {});
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(SettingsFile, SaveWritesThroughALink) {
    // The target lies in another folder. A save that renamed a new file onto path would turn the
    // link into a plain file and leave the old bytes in real.ini.
    std::filesystem::path real = temp.path() / "elsewhere" / "real.ini";
    WriteFile(real, "old");
    std::filesystem::create_symlink(real, file);
    SaveSettings(path, SortSettings{});
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadFile(real), kDefaultFile);
}

TEST(JoinList, JoinsWithOneBarBetweenEntries) {
    EXPECT_EQ(JoinList({}), L"");
    EXPECT_EQ(JoinList({L""}), L"");
    EXPECT_EQ(JoinList({L"a"}), L"a");
    // Bars inside an entry are not escaped: these three entries give a||b|c, which holds four when
    // split at the bars.
    EXPECT_EQ(JoinList({L"a", L"", L"b|c"}), L"a||b|c");
}

TEST(SettingsPath, ReplacesOnlyTheFileNameExtension) {
    EXPECT_EQ(SettingsPathFor(L"/opt/quadrel/quadrel"), L"/opt/quadrel/quadrel.ini");
    // The dot of v1.2 belongs to a folder; cutting at the last dot of the whole path would give
    // /opt/v1.ini.
    EXPECT_EQ(SettingsPathFor(L"/opt/v1.2/quadrel"), L"/opt/v1.2/quadrel.ini");
    EXPECT_EQ(SettingsPathFor(L"/opt/v1.2/quadrel.exe"), L"/opt/v1.2/quadrel.ini");
    EXPECT_EQ(SettingsPathFor(L""), L"");
}

TEST(SettingsPath, LiesBesideTheRunningExecutable) {
    EXPECT_EQ(SettingsFilePath(), SettingsPathFor(ExecutablePath()));
    // If the executable's path were empty, both sides of the comparison above would be empty and
    // it would still pass.
    EXPECT_FALSE(SettingsFilePath().empty());
}

} // namespace
