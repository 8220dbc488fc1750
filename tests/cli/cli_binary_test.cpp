// End-to-end runs of the real quadrel-cli on real videos. Each test runs its own copy of the binary, portable
// unless the test says otherwise, with the home and XDG folders inside the test's own folder, so every file it
// would write lands there.
#include "cli/tree_snapshot.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(end, start)) != std::string::npos; start = found + end.size())
        lines.push_back(text.substr(start, found - start));
    return lines;
}

class CliBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin());
        fs::copy_file(QUADREL_CLI_BINARY, bin() / "quadrel-cli");
        WriteFile(bin() / ".portable", "");
        // A portable program's message catalogues lie beside it.
        fs::copy(QUADREL_CLI_LOCALE_DIR, bin() / "locale", fs::copy_options::recursive);
        CopyTestMedia("video_640x360.mp4", videos() / "a.mp4");
        CopyTestMedia("video_320x240.mkv", videos() / "sub" / "b.mkv");
        CopyTestMedia("video_640x360.mp4", videos() / "sub" / "a.mp4");
        CopyTestMedia("audio_only.mp3", videos() / "song.mp3");
        CopyTestMedia("not_media.txt", videos() / "notes.txt");
    }

    fs::path bin() const { return temp.path() / "bin"; }
    fs::path videos() const { return temp.path() / "videos"; }
    fs::path home() const { return temp.path() / "home"; }

    /// Runs the copy of quadrel-cli in an English locale unless language names others (such as "LANG=zh_CN.UTF-8"),
    /// with the output of the shell command pipeFrom on standard input, else nothing.
    Result Run(const std::vector<std::string>& arguments, const std::string& language = {},
               const std::string& pipeFrom = {}) const {
        std::string command = "cd " + Quote(temp.path().string()) + " && ";
        if (!pipeFrom.empty())
            command += pipeFrom + " | ";
        command += "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 " + language +
                   " HOME=" + Quote(home().string()) + " XDG_CONFIG_HOME=" + Quote((temp.path() / "config").string()) +
                   " XDG_STATE_HOME=" + Quote((temp.path() / "state").string()) + " " +
                   Quote((bin() / "quadrel-cli").string());
        for (const std::string& argument : arguments)
            command += " " + Quote(argument);
        command += std::string(pipeFrom.empty() ? " </dev/null" : "") + " >" +
                   Quote((temp.path() / "out.txt").string()) + " 2>" + Quote((temp.path() / "err.txt").string());
        int status = std::system(command.c_str());
        Result result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(temp.path() / "out.txt");
        result.err = ReadFile(temp.path() / "err.txt");
        return result;
    }

    /// The files beside the binary other than the binary itself, the portable marker and the message catalogues.
    std::set<std::string> BesideBinary() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(bin()))
            names.insert(entry.path().filename().string());
        for (const char* own : {"quadrel-cli", ".portable", "locale"})
            names.erase(own);
        return names;
    }

    TempFolder temp;
};

TEST_F(CliBinaryTest, SortThenRestoreGivesBackTheTree) {
    auto before = Snapshot(videos());

    Result sorted = Run({"-y", videos().string()});
    ASSERT_EQ(sorted.code, 0) << sorted.err;
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a1.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "320_240" / "b.mkv"));
    EXPECT_TRUE(fs::exists(videos() / "song.mp3"));
    EXPECT_EQ(Lines(ReadFile(videos() / "merrowin" / "log.log"), "\r\n").size(), 3u);
    EXPECT_NE(sorted.out.find("Moved: 3 files"), std::string::npos) << sorted.out;
    EXPECT_NE(sorted.out.find("Left alone: 2 files"), std::string::npos) << sorted.out;
    EXPECT_NE(sorted.out.find("no video size: 2"), std::string::npos) << sorted.out;
    // One history line, and the settings file is never written.
    std::set<std::string> beside = BesideBinary();
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(Lines(ReadFile(bin() / *beside.begin()), "\r\n").size(), 1u);

    Result restored = Run({"--restore", videos().string()});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_NE(restored.out.find("Restored: 3 files"), std::string::npos) << restored.out;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
    EXPECT_FALSE(fs::exists(videos() / "merrowin" / "log.log"));
    EXPECT_FALSE(fs::exists(videos() / "merrowin" / "journal.log"));
    EXPECT_EQ(BesideBinary().size(), 1u);
}

TEST_F(CliBinaryTest, DryRunListsWhatTheRunThenDoesAndChangesNothing) {
    auto before = Snapshot(videos());
    Result dry = Run({"-n", videos().string()});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
    EXPECT_FALSE(fs::exists(videos() / "640_360"));
    EXPECT_FALSE(fs::exists(videos() / "merrowin"));
    EXPECT_TRUE(BesideBinary().empty());
    EXPECT_NE(dry.out.find("Would move: 3 files"), std::string::npos) << dry.out;

    // Which of two same-named files gets the plain name depends on the workers' order, so sources and targets
    // are compared as sets.
    std::set<std::string> plannedFrom;
    std::set<std::string> plannedTo;
    for (const std::string& line : Lines(dry.out)) {
        if (std::size_t arrow = line.find(" -> "); arrow != std::string::npos) {
            plannedFrom.insert(line.substr(0, arrow));
            plannedTo.insert(line.substr(arrow + 4));
        }
    }
    Result real = Run({"-y", videos().string()});
    ASSERT_EQ(real.code, 0) << real.err;
    std::set<std::string> movedFrom;
    std::set<std::string> movedTo;
    for (const std::string& line : Lines(ReadFile(videos() / "merrowin" / "log.log"), "\r\n")) {
        movedFrom.insert(line.substr(0, line.find("->")));
        movedTo.insert(line.substr(line.find("->") + 2));
    }
    EXPECT_EQ(plannedFrom, movedFrom);
    EXPECT_EQ(plannedTo, movedTo);
    EXPECT_EQ(plannedTo.size(), 3u);
}

TEST_F(CliBinaryTest, RestoreDryRunListsTheMovesBackAndKeepsTheLog) {
    ASSERT_EQ(Run({"-y", videos().string()}).code, 0);
    auto sorted = Snapshot(videos());
    Result dry = Run({"--restore", "-n", videos().string()});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(TreeDifference(sorted, Snapshot(videos())), "");
    EXPECT_NE(dry.out.find((videos() / "320_240" / "b.mkv").string() + " -> " + (videos() / "sub" / "b.mkv").string()),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("Would restore: 3 files"), std::string::npos) << dry.out;
}

TEST_F(CliBinaryTest, ASecondSortChangesNothingAndARestoreGivesBackTheFirstTree) {
    const auto before = Snapshot(videos());
    ASSERT_EQ(Run({"-y", videos().string()}).code, 0);
    const auto once = Snapshot(videos());

    // Every video already lies in its size folder: nothing is renamed, and the log stays as it was.
    Result again = Run({"-y", videos().string()});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("Moved: 0 files\nAlready in their size folders: 3 files\n"), std::string::npos)
        << again.out;
    EXPECT_EQ(TreeDifference(once, Snapshot(videos())), "");

    Result dry = Run({"--restore", "-n", videos().string()});
    EXPECT_NE(dry.out.find("Would restore: 3 files\n"), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find("Would not restore"), std::string::npos) << dry.out;
    Result restored = Run({"--restore", videos().string()});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_NE(restored.out.find("Restored: 3 files\n"), std::string::npos) << restored.out;
    EXPECT_EQ(restored.out.find("Not restored"), std::string::npos) << restored.out;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
}

TEST_F(CliBinaryTest, NamesEndingInBlanksAreSortedOnceAndGoBack) {
    CopyTestMedia("video_640x360.mp4", videos() / "   ");
    CopyTestMedia("video_320x240.mkv", videos() / "dir " / "b.mkv ");
    const auto before = Snapshot(videos());
    Result sorted = Run({"-y", videos().string()});
    ASSERT_EQ(sorted.code, 0) << sorted.err;
    EXPECT_EQ(ReadFile(videos() / "640_360" / "   "), before.at("   "));
    const auto once = Snapshot(videos());

    // A file named by blanks lies in its size folder like any other: a second sort leaves it there, as it is.
    Result again = Run({"-y", videos().string()});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("Moved: 0 files\nAlready in their size folders: 5 files\n"), std::string::npos)
        << again.out;
    EXPECT_EQ(TreeDifference(once, Snapshot(videos())), "");

    Result restored = Run({"--restore", videos().string()});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_NE(restored.out.find("Restored: 5 files\n"), std::string::npos) << restored.out;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
}

TEST_F(CliBinaryTest, WithoutTerminalOrYesASortIsRefused) {
    auto before = Snapshot(videos());
    Result refused = Run({videos().string()});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
    EXPECT_FALSE(fs::exists(videos() / "merrowin"));
    EXPECT_TRUE(BesideBinary().empty());
}

TEST_F(CliBinaryTest, MissingPathsAreSkippedAndTheRestRuns) {
    Result result = Run({"-y", (temp.path() / "missing").string(), (videos() / "sub" / "b.mkv").string()});
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_NE(result.err.find("quadrel-cli: skipped " + (temp.path() / "missing").string() + ": it does not exist\n"),
              std::string::npos)
        << result.err;
    // A single file is sorted under its own folder.
    EXPECT_TRUE(fs::exists(videos() / "sub" / "320_240" / "b.mkv"));
    EXPECT_TRUE(fs::exists(videos() / "sub" / "merrowin" / "log.log"));

    Result none = Run({"-y", (temp.path() / "missing").string()});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("nothing to do"), std::string::npos) << none.err;
}

TEST_F(CliBinaryTest, FindPrintsTheListThatIsSorted) {
    const auto before = Snapshot(videos());
    const std::string find = "find " + Quote(videos().string()) + " -name '*.mp4' -print0";
    Result refused = Run({"--files-from", "-", "-0"}, {}, find);
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");

    Result sorted = Run({"--files-from", "-", "-0", "-y"}, {}, find);
    ASSERT_EQ(sorted.code, 0) << sorted.err;
    EXPECT_NE(sorted.out.find("Moved: 2 files\n"), std::string::npos) << sorted.out;
    // Both are sorted under their common parent, the videos folder.
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a1.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "sub" / "b.mkv"));
}

TEST_F(CliBinaryTest, ARestoreNamingAFileIsRefusedWithoutYesAndATerminal) {
    ASSERT_EQ(Run({"-y", (videos() / "sub").string()}).code, 0);
    const auto before = Snapshot(videos());
    Result refused = Run({"--restore", (videos() / "sub").string(), (videos() / "a.mp4").string()});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("quadrel-cli: refusing to sort without confirmation"), std::string::npos) << refused.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
    // A restore of folders alone asks nothing.
    Result restored = Run({"--restore", (videos() / "sub").string()});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_TRUE(fs::exists(videos() / "sub" / "b.mkv"));
}

TEST_F(CliBinaryTest, QuietSaysNothingWhenAllIsWell) {
    Result quiet = Run({"-q", "-y", videos().string()});
    EXPECT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
}

/// The language the environment asks for, and the words of a dry run's summary in it.
struct LanguageCase {
    const char* name;
    const char* environment;
    const char* summary; ///< the first line of the dry run's summary
    const char* timeUnit;
    const char* refused; ///< the start of the refusal without --yes
};

const LanguageCase kLanguageCases[] = {
    {"English", "LANG=C.UTF-8", "Would move: 3 files\n", " s\n", "quadrel-cli: refusing to sort"},
    {"EnglishWhereNoCatalogueIs", "LANG=C.UTF-8 LANGUAGE=de_DE", "Would move: 3 files\n", " s\n",
     "quadrel-cli: refusing to sort"},
    // The C locale's messages are English, whatever LANGUAGE says.
    {"EnglishUnderC", "LC_ALL=C LANGUAGE=zh_CN", "Would move: 3 files\n", " s\n", "quadrel-cli: refusing to sort"},
    {"ChineseThroughLanguage", "LANG=C.UTF-8 LANGUAGE=zh_CN", "将移动：3 个文件\n", " 秒\n",
     "quadrel-cli: 未经确认，拒绝整理"},
    {"ChineseLocale", "LANG=zh_CN.UTF-8 LOCPATH=" QUADREL_TEST_LOCALES, "将移动：3 个文件\n", " 秒\n",
     "quadrel-cli: 未经确认，拒绝整理"},
};

void PrintTo(const LanguageCase& language, std::ostream* out) {
    *out << language.name;
}

class CliLanguageTest : public CliBinaryTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(CliLanguageTest, MessagesFollowTheLocale) {
    const std::string environment = GetParam().environment;
    if (environment.find("LOCPATH") != std::string::npos && !fs::exists(fs::path(QUADREL_TEST_LOCALES) / "zh_CN.UTF-8"))
        GTEST_SKIP() << "no zh_CN.UTF-8 locale could be made in " QUADREL_TEST_LOCALES " (Debian package: locales)";

    Result dry = Run({"-n", videos().string()}, environment);
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_NE(dry.out.find(GetParam().summary), std::string::npos) << dry.out;
    EXPECT_TRUE(dry.out.ends_with(GetParam().timeUnit)) << dry.out;
    Result refused = Run({videos().string()}, environment);
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.starts_with(GetParam().refused)) << refused.err;
    Result usage = Run({"--frobnicate"}, environment);
    EXPECT_EQ(usage.code, 2);
    EXPECT_TRUE(usage.err.starts_with("quadrel-cli: ")) << usage.err;

    // The history line keeps its own wording in every language: minutes and seconds in code page 936.
    ASSERT_EQ(Run({"-y", "-q", videos().string()}, environment).code, 0);
    std::set<std::string> beside = BesideBinary();
    ASSERT_EQ(beside.size(), 1u);
    const std::string line = ReadFile(bin() / *beside.begin());
    EXPECT_TRUE(line.starts_with("0\xB7\xD6")) << line;              // "0分"
    EXPECT_NE(line.find("\xC3\xEB\t\t"), std::string::npos) << line; // "秒"
}

INSTANTIATE_TEST_SUITE_P(Languages, CliLanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CliBinaryTest, SuffixesComeFromTheDialogSettingsOrTheOption) {
    const std::string ini = "\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_REMPATH = true\r\nINI_PATH_DIRS = /elsewhere\r\n"
                            "INI_PATH_FILES = \r\nINI_FILE_SUFFIXS = mkv\r\n";
    WriteFile(bin() / "quadrel.ini", ini);
    ASSERT_EQ(Run({"-y", videos().string()}).code, 0);
    EXPECT_TRUE(fs::exists(videos() / "320_240" / "b.mkv"));
    EXPECT_TRUE(fs::exists(videos() / "a.mp4"));
    EXPECT_EQ(ReadFile(bin() / "quadrel.ini"), ini);

    ASSERT_EQ(Run({"-y", "--suffixes", ".mp4", videos().string()}).code, 0);
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_EQ(ReadFile(bin() / "quadrel.ini"), ini);
    EXPECT_EQ(BesideBinary().size(), 2u); // the settings file and one history file
}

TEST_F(CliBinaryTest, InstalledItUsesTheUserFoldersOnly) {
    fs::remove(bin() / ".portable");
    const std::string ini = "\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_REMPATH = true\r\nINI_PATH_DIRS = \r\n"
                            "INI_PATH_FILES = \r\nINI_FILE_SUFFIXS = mkv\r\n";
    const fs::path settings = temp.path() / "config" / "quadrel" / "quadrel.ini";
    WriteFile(settings, ini);
    WriteFile(bin() / "quadrel.ini", "\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_FILE_SUFFIXS = mp4\r\n");

    ASSERT_EQ(Run({"-y", videos().string()}).code, 0);
    EXPECT_TRUE(fs::exists(videos() / "320_240" / "b.mkv"));
    EXPECT_TRUE(fs::exists(videos() / "a.mp4"));
    EXPECT_EQ(ReadFile(settings), ini);
    ASSERT_EQ(Run({"--restore", videos().string()}).code, 0);
    EXPECT_TRUE(fs::exists(videos() / "sub" / "b.mkv"));

    // Two history lines in the state folder, made on first use; nothing new beside the binary or in the home.
    std::vector<fs::path> history;
    for (const auto& entry : fs::directory_iterator(temp.path() / "state" / "quadrel"))
        history.push_back(entry.path());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(Lines(ReadFile(history.front()), "\r\n").size(), 2u);
    EXPECT_EQ(BesideBinary(), std::set<std::string>{"quadrel.ini"});
    EXPECT_FALSE(fs::exists(home()));
}

TEST_F(CliBinaryTest, InstalledWithoutXdgFoldersItUsesTheHomeFolder) {
    fs::remove(bin() / ".portable");
    const std::string command = "cd " + Quote(temp.path().string()) +
                                " && env -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME=" + Quote(home().string()) + " " +
                                Quote((bin() / "quadrel-cli").string()) + " -y " + Quote(videos().string()) +
                                " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_EQ(Snapshot(home() / ".local" / "state" / "quadrel").size(), 1u);
    EXPECT_FALSE(fs::exists(home() / ".config"));
    EXPECT_TRUE(BesideBinary().empty());
}

TEST_F(CliBinaryTest, AHistoryFileThatCannotBeWrittenEndsTheRunEarly) {
    char name[128];
    std::time_t now = std::time(nullptr);
    std::strftime(name, sizeof name, "%Y年%m月%d日.log", std::localtime(&now));
    fs::create_directories(bin() / name); // a folder where the day's history file belongs
    Result result = Run({"-y", videos().string()});
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
    // The moves already made stay, with their log.
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "merrowin" / "log.log"));
}

TEST_F(CliBinaryTest, UsageErrorsAndHelp) {
    EXPECT_EQ(Run({}).code, 2);
    Result unknown = Run({"--frobnicate", videos().string()});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.starts_with("quadrel-cli: ")) << unknown.err;
    Result help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--restore"), std::string::npos);
    EXPECT_NE(help.out.find("Exit codes:"), std::string::npos);
    Result chinese = Run({"--help"}, "LANGUAGE=zh_CN");
    EXPECT_NE(chinese.out.find("退出码："), std::string::npos) << chinese.out;
    EXPECT_EQ(Run({"--version"}).code, 0);
}

} // namespace
