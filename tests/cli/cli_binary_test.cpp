// End-to-end runs of the real quadrel-cli on real videos. Each test runs its own copy of the binary, portable
// unless the test says otherwise, with the home and XDG folders inside the test's own folder, so every file it
// would write lands there.
#include "cli/terminal_session.h"
#include "cli/terminal_text.h"
#include "cli/tree_snapshot.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run leaves behind. An exit code lies between 0 and 255, so -1 cannot be mistaken for
// one: it stands for a command that did not end normally.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any text. Inside single quotes the shell leaves every character alone
// but the quote itself, so each quote closes the quoting, adds an escaped quote and opens it
// again: vid's becomes 'vid'\''s'. Empty text becomes '', which still counts as an argument; the
// tests with an empty template or suffix list rely on that.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Returns the lines that are closed by end, without it. Text after the last end is dropped, so a
// half-written line does not count, and a caller whose text has no final break has to add one. The
// move log and the history use "\r\n", the program's output "\n".
std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start jumps past the end found: in "a\r\nb\r\n" it goes from 0 to 3 to 6, where the search
    // finds nothing more. Two ends in a row give an empty line.
    for (std::size_t found; (found = text.find(end, start)) != std::string::npos; start = found + end.size())
        lines.push_back(text.substr(start, found - start));
    return lines;
}

// Gives each test its own copy of the program and a small tree to sort. Three of the five files
// are videos and two have no video size, which is where the counts "3 files" moved and "2 files"
// left alone in the tests come from.
class CliBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin());
        fs::copy_file(QUADREL_CLI_BINARY, bin() / "quadrel-cli");
        // The empty marker makes the program keep its settings and history beside itself. Tests of
        // the installed form remove it before their first run.
        WriteFile(bin() / ".portable", "");
        // A portable program's message catalogues lie beside it.
        fs::copy(QUADREL_CLI_LOCALE_DIR, bin() / "locale", fs::copy_options::recursive);
        // Two of the videos are both named a.mp4 and have the same size, in different folders, so
        // a sort makes them meet in 640_360 and one of them has to become a1.mp4. Another file
        // added here changes the counts expected by many tests.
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
        // A pipe binds tighter than &&, so the folder is changed first, for both sides of a pipe.
        std::string command = "cd " + Quote(temp.path().string()) + " && ";
        if (!pipeFrom.empty())
            command += pipeFrom + " | ";
        // The unset variables would outrank LANG if the tester's own environment held them.
        // language follows LANG=C.UTF-8, so an assignment of LANG in it wins, and it is left
        // unquoted on purpose: "LANG=C.UTF-8 LANGUAGE=de_DE" has to reach env as two assignments.
        command += "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 " + language +
                   " HOME=" + Quote(home().string()) + " XDG_CONFIG_HOME=" + Quote((temp.path() / "config").string()) +
                   " XDG_STATE_HOME=" + Quote((temp.path() / "state").string()) + " " +
                   Quote((bin() / "quadrel-cli").string());
        for (const std::string& argument : arguments)
            command += " " + Quote(argument);
        // Standard input is a pipe or /dev/null here, not a terminal, so the program cannot ask
        // its question: a sort needs -y, and tests of the question use StartOnTerminal() instead.
        command += std::string(pipeFrom.empty() ? " </dev/null" : "") + " >" +
                   Quote((temp.path() / "out.txt").string()) + " 2>" + Quote((temp.path() / "err.txt").string());
        int status = std::system(command.c_str());
        Result result;
        // std::system() returns a wait status, not an exit code, so it has to be taken apart. With
        // a pipe the shell reports the status of the last command, which is quadrel-cli and not
        // the one that feeds it.
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The next run writes to the same two files, so their contents are kept in the result; a
        // test can then compare several runs.
        result.out = ReadFile(temp.path() / "out.txt");
        result.err = ReadFile(temp.path() / "err.txt");
        return result;
    }

    /// Starts the copy of quadrel-cli on a terminal columns wide, in an English locale unless language names
    /// others (such as "LANGUAGE=zh_CN"); its standard output goes to out.txt.
    std::unique_ptr<TerminalSession> StartOnTerminal(const std::vector<std::string>& arguments, int columns,
                                                     const std::vector<std::string>& language = {}) const {
        std::vector<std::string> environment = {"LANG=C.UTF-8", "HOME=" + home().string(),
                                                "XDG_CONFIG_HOME=" + (temp.path() / "config").string(),
                                                "XDG_STATE_HOME=" + (temp.path() / "state").string()};
        // Appended behind the defaults as separate entries, unlike the single string that Run()
        // takes.
        environment.insert(environment.end(), language.begin(), language.end());
        // With standard output in a file, the screen holds the question, the progress bar and the
        // messages, and out.txt the moves and the summary. A test reads that file after Finish().
        return std::make_unique<TerminalSession>((bin() / "quadrel-cli").string(), arguments, environment,
                                                 temp.path().string(), (temp.path() / "out.txt").string(), columns);
    }

    /// The files beside the binary other than the binary itself, the portable marker and the message catalogues.
    std::set<std::string> BesideBinary() const {
        // The history file is named after the day, so the tests look at what is left here instead
        // of at a fixed name. A quadrel.ini that a test wrote is in the result as well.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(bin()))
            names.insert(entry.path().filename().string());
        // Erasing a name that is not there does nothing, so this also works for the tests that
        // removed .portable.
        for (const char* own : {"quadrel-cli", ".portable", "locale"})
            names.erase(own);
        return names;
    }

    TempFolder temp;
};

// Sorts the tree, checks where each video went and what was recorded, then restores it and
// compares with the snapshot taken at the start. An empty TreeDifference() means that the two
// trees are the same.
TEST_F(CliBinaryTest, SortThenRestoreGivesBackTheTree) {
    auto before = Snapshot(videos());

    Result sorted = Run({"-y", videos().string()});
    ASSERT_EQ(sorted.code, 0) << sorted.err;
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a1.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "320_240" / "b.mkv"));
    EXPECT_TRUE(fs::exists(videos() / "song.mp3"));
    // One log line for each of the three moves; the files left alone do not appear in the log.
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
    // A complete restore uses up the log and the journal, so that a second one would find nothing
    // to undo.
    EXPECT_FALSE(fs::exists(videos() / "merrowin" / "log.log"));
    EXPECT_FALSE(fs::exists(videos() / "merrowin" / "journal.log"));
    EXPECT_EQ(BesideBinary().size(), 1u);
}

/// The sources of the "old -> new" lines of a dry run's output, relative to root.
std::set<std::string> PlannedSources(const std::string& out, const fs::path& root) {
    std::set<std::string> sources;
    for (const std::string& line : Lines(out)) {
        // The heading and summary lines have no arrow and are passed over. The arrow is searched
        // with its blanks, as a file name may well contain "->" alone.
        if (std::size_t arrow = line.find(" -> "); arrow != std::string::npos)
            sources.insert(fs::relative(line.substr(0, arrow), root).string());
    }
    return sources;
}

/// The sources of the moves in root's move log, relative to root.
std::set<std::string> LoggedSources(const fs::path& root) {
    std::set<std::string> sources;
    // The log writes its arrow without blanks, "old->new", unlike the dry run's output. The old
    // path need not exist any more: fs::relative() resolves just the part that does.
    for (const std::string& line : Lines(ReadFile(root / "merrowin" / "log.log"), "\r\n"))
        sources.insert(fs::relative(line.substr(0, line.find("->")), root).string());
    return sources;
}

// One choice of options and what it lets through. The same expectation is used for the preview and
// for the run, so the two cannot drift apart unnoticed.
struct WalkCase {
    const char* name;
    std::vector<std::string> options;
    // Paths relative to the videos folder, as PlannedSources() and LoggedSources() return them.
    std::set<std::string> moved;
    const char* leftAlone; ///< the summary's count of files left alone
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WalkCase; without it a failure would show the object's bytes instead of the case's name.
void PrintTo(const WalkCase& walk, std::ostream* out) {
    *out << walk.name;
}

class CliWalkTest : public CliBinaryTest, public ::testing::WithParamInterface<WalkCase> {};

// Adds a trash folder, a hidden folder, an ordinary folder and a file whose name begins like that
// folder, then runs the same arguments twice: first as a preview, then for real. The preview has
// to leave the tree as it is, or the run would find something else to sort.
TEST_P(CliWalkTest, TheDryRunAndTheRunPassByTheSameFoldersAndFiles) {
    CopyTestMedia("video_320x240.mkv", videos() / ".Trash-1000" / "files" / "t.mp4");
    CopyTestMedia("video_320x240.mkv", videos() / ".hidden" / "h.mp4");
    CopyTestMedia("video_320x240.mkv", videos() / "keep" / "k.mp4");
    CopyTestMedia("video_320x240.mkv", videos() / "keeper.mkv");
    std::vector<std::string> arguments = GetParam().options;
    arguments.push_back(videos().string());

    // Placed first so that the run below can turn the preview into a sort by replacing the front
    // argument, with the other options unchanged.
    arguments.insert(arguments.begin(), "-n");
    Result dry = Run(arguments);
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(PlannedSources(dry.out, videos()), GetParam().moved);
    EXPECT_NE(dry.out.find(GetParam().leftAlone), std::string::npos) << dry.out;

    arguments.front() = "-y";
    Result real = Run(arguments);
    ASSERT_EQ(real.code, 0) << real.err;
    EXPECT_EQ(LoggedSources(videos()), GetParam().moved);
    EXPECT_NE(real.out.find(GetParam().leftAlone), std::string::npos) << real.out;
    for (const char* stays : {".Trash-1000/files/t.mp4", ".hidden/h.mp4", "keep/k.mp4", "keeper.mkv", "sub/b.mkv"}) {
        // A file is still at its old place exactly when the case does not list it as moved, which
        // checks the disk itself and not just the log.
        EXPECT_EQ(fs::exists(videos() / stays), GetParam().moved.count(stays) == 0) << stays;
    }
}

const std::set<std::string> kEveryVideo = {"a.mp4", "sub/a.mp4", "sub/b.mkv", "keep/k.mp4", "keeper.mkv"};

// In the third case KEEP* takes out both the folder keep and keeper.mkv, so case does not matter,
// and *.txt takes notes.txt out of the count, which leaves song.mp3 as the 1 file. Depth 0 means
// files directly in the folder. With depth 1 and --hidden, .hidden/h.mp4 is reached at one level,
// while .Trash-1000/files/t.mp4 lies two levels down and stays.
INSTANTIATE_TEST_SUITE_P(
    Options, CliWalkTest,
    ::testing::Values(
        WalkCase{"DotFoldersStayByDefault", {}, kEveryVideo, "alone: 2 files"},
        WalkCase{
            "HiddenTakesThemToo",
            {"--hidden"},
            {"a.mp4", "sub/a.mp4", "sub/b.mkv", "keep/k.mp4", "keeper.mkv", ".Trash-1000/files/t.mp4", ".hidden/h.mp4"},
            "alone: 2 files"},
        WalkCase{"ExcludedFoldersAndFilesAreNeitherMovedNorCounted",
                 {"--exclude", "KEEP*", "--exclude", "*.txt"},
                 {"a.mp4", "sub/a.mp4", "sub/b.mkv"},
                 "alone: 1 file"},
        WalkCase{"DepthZeroIsTheFolderItself", {"--max-depth", "0"}, {"a.mp4", "keeper.mkv"}, "alone: 2 files"},
        WalkCase{"DepthOneWithHidden",
                 {"--max-depth=1", "--hidden"},
                 {"a.mp4", "sub/a.mp4", "sub/b.mkv", "keep/k.mp4", "keeper.mkv", ".hidden/h.mp4"},
                 "alone: 2 files"}),
    [](const ::testing::TestParamInfo<WalkCase>& param) { return param.param.name; });

// Two runs: --runs lists them newest first; --restore --last -n shows exactly the moves --restore --last then
// makes, the second run's alone; a renamed folder is restored from its own log, with a note of where it was.
TEST_F(CliBinaryTest, TheLastRunIsListedPreviewedAndUndoneAlone) {
    // Three states are compared later: the tree before any sort, the tree after the first one, and
    // the sorted tree once it has been renamed. c.avi arrives between the two sorts, so the second
    // run moves four files where the first moved three.
    const auto before = Snapshot(videos());
    ASSERT_EQ(Run({"-y", "-q", videos().string()}).code, 0);
    const auto afterFirst = Snapshot(videos());
    CopyTestMedia("video_176x144.avi", videos() / "new" / "c.avi");
    ASSERT_EQ(Run({"-y", "-q", "--folder-name", "{class}", videos().string()}).code, 0);

    const Result runs = Run({"--runs", videos().string()});
    EXPECT_EQ(runs.code, 0) << runs.err;
    const std::vector<std::string> lines = Lines(runs.out);
    ASSERT_EQ(lines.size(), 3u) << runs.out;
    EXPECT_EQ(lines[0], videos().string() + ":");
    // Just the end of the line is compared, because it starts with the time of the run. The newest
    // run comes first: four files by {class}, then three by the default template.
    EXPECT_TRUE(lines[1].ends_with("  4 files  {class}")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("  3 files  {width}_{height}")) << lines[2];
    const Result json = Run({"--runs", "--json", videos().string()});
    EXPECT_NE(json.out.find("\"files\":4,\"folderName\":\"{class}\""), std::string::npos) << json.out;

    const fs::path renamed = temp.path() / "renamed";
    // The log still holds the paths under the old name, so the restore has to apply them to the
    // folder as it is called now.
    fs::rename(videos(), renamed);
    const auto sorted = Snapshot(renamed);
    const Result preview = Run({"--restore", "--last", "-n", renamed.string()});
    EXPECT_EQ(preview.code, 0) << preview.err;
    EXPECT_EQ(Snapshot(renamed), sorted) << "a preview moves nothing";
    EXPECT_NE(preview.err.find("the move log was written when this folder was " + videos().string()), std::string::npos)
        << preview.err;
    const Result last = Run({"--restore", "--last", "-v", renamed.string()});
    EXPECT_EQ(last.code, 0) << last.err;
    // Four moves, because the second run took the three earlier videos and c.avi, and two lines of
    // summary.
    EXPECT_EQ(Lines(last.out).size(), 4u + 2u) << last.out;
    // The move lines of the preview and of the restore have to agree letter for letter. The
    // summaries differ in wording, so both texts are cut where theirs begins, at "Would" and at
    // "Restored".
    EXPECT_EQ(last.out.substr(0, last.out.find("Restored")), preview.out.substr(0, preview.out.find("Would")));
    // Undoing the last run has to give the tree of the first run plus c.avi, which came later and
    // returns to new/. The merrowin folder is left out on both sides, since its records changed
    // with the second run and its undoing.
    auto expected = afterFirst;
    std::erase_if(expected, [](const auto& entry) { return entry.first.starts_with("merrowin"); });
    expected["new/c.avi"] = ReadFile(renamed / "new" / "c.avi");
    auto now = Snapshot(renamed);
    std::erase_if(now, [](const auto& entry) { return entry.first.starts_with("merrowin"); });
    EXPECT_EQ(now, expected);

    // Without --last the restore undoes what is left, here the first run. c.avi did not exist at
    // the first snapshot, so it is taken out before the comparison.
    EXPECT_EQ(Run({"--restore", renamed.string()}).code, 0);
    auto back = Snapshot(renamed);
    back.erase("new/c.avi");
    EXPECT_EQ(back, before);
    // With no run left to undo, the records' folder itself is gone too.
    EXPECT_FALSE(fs::exists(renamed / "merrowin"));
}

// The settings exclude sub and stop at one level. With the option's pattern a.* added, nothing is
// left: sub goes by the settings, a.mp4 by the option, and one/two/deep.mkv lies two levels down.
// An empty plan is still a success with code 0.
TEST_F(CliBinaryTest, TheWalkComesFromTheDialogSettingsAndTheOptionsAddToIt) {
    WriteFile(bin() / "quadrel.ini", "[INI_PRESUFFIX]\r\nINI_EXCLUDE = sub\r\nINI_MAX_DEPTH = 1\r\n");
    CopyTestMedia("video_320x240.mkv", videos() / "one" / "two" / "deep.mkv");
    Result dry = Run({"-n", "--exclude", "a.*", videos().string()});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(PlannedSources(dry.out, videos()), std::set<std::string>{});
    // A depth on the command line replaces the one in the settings, while the excluded folder
    // still holds: deep.mkv is reached at level 2, and the files in sub stay out.
    Result deeper = Run({"-n", "--max-depth", "2", videos().string()});
    ASSERT_EQ(deeper.code, 0) << deeper.err;
    EXPECT_EQ(PlannedSources(deeper.out, videos()), (std::set<std::string>{"a.mp4", "one/two/deep.mkv"}));
    // "-1" has to be taken as the option's value and refused as such, with a message that names
    // the option.
    Result negative = Run({"-n", "--max-depth", "-1", videos().string()});
    EXPECT_EQ(negative.code, 2);
    EXPECT_NE(negative.err.find("--max-depth"), std::string::npos) << negative.err;
}

// Sorts the same tree by two templates in turn. The upright 1080x1920 clip belongs to 1080p like
// the 1920x1080 one, so the class does not simply repeat the height.
TEST_F(CliBinaryTest, FolderNamesFollowTheTemplateNestedOrNotAndARestoreUndoesBoth) {
    CopyTestMedia("class_1920x1080.mp4", videos() / "hd.mp4");
    CopyTestMedia("class_3840x2160.mp4", videos() / "sub" / "uhd.mp4");
    CopyTestMedia("class_1080x1920.mp4", videos() / "phone.mp4");
    const auto before = Snapshot(videos());

    Result classes = Run({"-y", "--folder-name", "{class}", videos().string()});
    ASSERT_EQ(classes.code, 0) << classes.err;
    for (const char* sorted : {"1080p/hd.mp4", "2160p/uhd.mp4", "1080p/phone.mp4", "360p/a.mp4", "240p/b.mkv"})
        EXPECT_TRUE(fs::is_regular_file(videos() / sorted)) << sorted;
    // Another template takes the files out of the folders the first one made, and logs those moves too.
    Result nested = Run({"-y", "--folder-name", "{class}/{width}x{height}", videos().string()});
    ASSERT_EQ(nested.code, 0) << nested.err;
    for (const char* sorted :
         {"1080p/1920x1080/hd.mp4", "2160p/3840x2160/uhd.mp4", "1080p/1080x1920/phone.mp4", "240p/320x240/b.mkv"})
        EXPECT_TRUE(fs::is_regular_file(videos() / sorted)) << sorted;
    // The three videos of the fixture and the three added here: the second template moves them all
    // again, out of the folders that the first one made.
    EXPECT_NE(nested.out.find("Moved: 6 files"), std::string::npos) << nested.out;
    // With the same template every file is already in its place, so the run has nothing to move.
    Result again = Run({"-y", "--folder-name", "{class}/{width}x{height}", videos().string()});
    EXPECT_NE(again.out.find("Moved: 0 files"), std::string::npos) << again.out;

    // One restore goes back through both sorts to the original places, not just to the folders of
    // the first template.
    Result restored = Run({"--restore", videos().string()});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
}

TEST_F(CliBinaryTest, AFolderNameThatWouldLeaveTheFolderIsRefusedBeforeAnythingMoves) {
    const auto before = Snapshot(videos());
    // A step up, an absolute path, a step up behind a placeholder, an empty name, an empty part
    // between two slashes and a placeholder that does not exist. All of them have to be refused
    // before the first move, with the exit code 2.
    for (const char* folderName : {"../x", "/tmp/{class}", "{class}/../..", "", "a//{class}", "{size}"}) {
        Result refused = Run({"-y", "--folder-name", folderName, videos().string()});
        EXPECT_EQ(refused.code, 2) << folderName;
        EXPECT_NE(refused.err.find("Nothing was moved"), std::string::npos) << refused.err;
        EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "") << folderName;
        EXPECT_FALSE(fs::exists(videos() / "merrowin")) << folderName;
    }
    // This is where "../x" would have led: one level above the videos folder.
    EXPECT_FALSE(fs::exists(temp.path() / "x"));
    // The settings file's template is checked alike.
    WriteFile(bin() / "quadrel.ini", "[INI_PRESUFFIX]\r\nINI_FOLDER_NAME = ../{class}\r\n");
    // Run in Chinese, so this also checks that the refusal is translated. The fixture's snapshot
    // still applies, because nothing has moved since it was taken.
    Result fromSettings = Run({"-y", videos().string()}, "LANGUAGE=zh_CN");
    EXPECT_EQ(fromSettings.code, 2);
    EXPECT_NE(fromSettings.err.find("没有移动任何文件"), std::string::npos) << fromSettings.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
}

// The size folder and the measured size are stated separately, because a template such as {class}
// gives a folder name from which the size cannot be read.
struct PictureCase {
    const char* media;
    std::vector<std::string> options;
    const char* folder;   ///< the size folder the video goes to
    const char* measured; ///< the width and height --json gives, as WIDTHxHEIGHT
};

// The options are printed too, since several cases use the same clip and differ in nothing else.
void PrintTo(const PictureCase& picture, std::ostream* out) {
    *out << picture.media;
    for (const std::string& option : picture.options)
        *out << " " << option;
}

class CliPictureTest : public CliBinaryTest, public ::testing::WithParamInterface<PictureCase> {};

// The clip gets a folder of its own instead of the fixture's videos, so the first file of the
// first pass in the JSON is the clip itself. It is named clip.mov whatever its container is, so
// the result does not depend on its name.
TEST_P(CliPictureTest, TheSizeFolderFollowsTheChoiceOfPictureAndSize) {
    TempFolder clips;
    CopyTestMedia(GetParam().media, clips.path() / "clip.mov");
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.begin(), {"-y", "--json"});
    arguments.push_back(clips.path().string());
    Result result = Run(arguments);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(clips.path() / GetParam().folder / "clip.mov")) << result.out;
    // With exceptions turned off the parser returns a discarded value for bad input, and the test
    // can then show the output it could not read.
    const nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << result.out;
    const nlohmann::json& file = document["passes"][0]["files"][0];
    // A missing width or height becomes 0, so the comparison fails with "0x0" in the message
    // instead of ending in an exception.
    EXPECT_EQ(std::to_string(file.value("width", 0)) + "x" + std::to_string(file.value("height", 0)),
              GetParam().measured)
        << result.out;
}

// By default the stored size counts; --displayed-size applies rotation and pixel shape. A quarter
// turn makes 240x320 of 320x240, 1920 * 4/3 gives 2560, and 720 * 12/11 = 785.45 becomes 785. The
// class follows the chosen size: the 2742x400 clip is 1440p as stored and 720p as displayed, at
// 1828x400. --stream first gives the same as no option, while main passes over the small preview
// and takes the 1280x720 stream.
INSTANTIATE_TEST_SUITE_P(
    Choices, CliPictureTest,
    ::testing::Values(PictureCase{"tricky_rotated.mp4", {}, "320_240", "320x240"},
                      PictureCase{"tricky_rotated.mp4", {"--displayed-size"}, "240_320", "240x320"},
                      PictureCase{"tricky_rotated_270.mp4", {"--displayed-size"}, "360_640", "360x640"},
                      PictureCase{"tricky_anamorphic.mkv", {"--displayed-size"}, "512_288", "512x288"},
                      PictureCase{"anamorphic_1920x1080_4-3.mp4", {"--displayed-size"}, "2560_1080", "2560x1080"},
                      PictureCase{"anamorphic_720x576_12-11.mp4", {"--displayed-size"}, "785_576", "785x576"},
                      PictureCase{"anamorphic_2742x400_2-3.mp4",
                                  {"--displayed-size", "--folder-name", "{class}"},
                                  "720p",
                                  "1828x400"},
                      PictureCase{"anamorphic_2742x400_2-3.mp4", {"--folder-name", "{class}"}, "1440p", "2742x400"},
                      PictureCase{"tricky_preview_first.mp4", {}, "160_90", "160x90"},
                      PictureCase{"tricky_preview_first.mp4", {"--stream", "first"}, "160_90", "160x90"},
                      PictureCase{"tricky_preview_first.mp4", {"--stream", "main"}, "1280_720", "1280x720"},
                      PictureCase{"tricky_disabled_larger.mp4", {"--stream", "main"}, "160_90", "160x90"},
                      PictureCase{"tricky_disabled_still_first.mp4", {"--stream", "main"}, "1280_720", "1280x720"},
                      PictureCase{"tricky_default_second.mkv", {"--stream=main"}, "320_180", "320x180"}));

// The settings turn on both picture choices, so the run needs no options: the rotated clip is
// sorted by 240x320 and the other by its 1280x720 main stream. The {class} part comes from the
// same sizes.
TEST_F(CliBinaryTest, ThePictureChoicesComeFromTheDialogSettingsToo) {
    WriteFile(bin() / "quadrel.ini", "[INI_PRESUFFIX]\r\nINI_DISPLAYED_SIZE = true\r\nINI_MAIN_STREAM = true\r\n"
                                     "INI_FOLDER_NAME = {class}/{width}x{height}\r\n");
    CopyTestMedia("tricky_rotated.mp4", videos() / "phone.mp4");
    CopyTestMedia("tricky_preview_first.mp4", videos() / "two.mp4");
    Result result = Run({"-y", videos().string()});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(videos() / "240p" / "240x320" / "phone.mp4")) << result.out;
    EXPECT_TRUE(fs::is_regular_file(videos() / "720p" / "1280x720" / "two.mp4")) << result.out;
    // An unknown choice is refused as a usage error, and the message quotes the word that was
    // given.
    Result wrong = Run({"-n", "--stream", "largest", videos().string()});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_NE(wrong.err.find("\"largest\""), std::string::npos) << wrong.err;
}

/// A read-only bind mount of a folder, unmounted with the object: a folder that no one, root included, can write.
class CReadOnlyMount {
public:
    // Linux ignores the read-only flag when a bind mount is made, so it takes two calls: one to
    // bind the folder and a remount to make that mount read-only. folder and at may be the same
    // path; the folder is then covered by a read-only view of itself.
    CReadOnlyMount(const fs::path& folder, const fs::path& at) : at_(at) {
        fs::create_directories(at);
        if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            // mounted_ is still false at this point, so the destructor leaves the path alone.
            error_ = errno;
            return;
        }
        // Set before the remount: if that fails, the writable bind mount exists all the same and
        // has to be undone by the destructor, while error() tells the test not to use it.
        mounted_ = true;
        if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            error_ = errno;
    }
    // The lazy unmount takes the folder out of the tree at once, even while something still has a
    // file open in it.
    ~CReadOnlyMount() {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    CReadOnlyMount(const CReadOnlyMount&) = delete;
    CReadOnlyMount& operator=(const CReadOnlyMount&) = delete;
    /// 0, or the error that kept the folder from being mounted read-only.
    int error() const { return error_; }

private:
    fs::path at_;
    bool mounted_ = false;
    int error_ = 0;
};

/// The "old -> new" lines of a preview.
std::set<std::string> PreviewMoves(const std::string& out) {
    // A set, because this comparison is about which moves are listed; MoveLines() is the one that
    // keeps their order.
    std::set<std::string> moves;
    for (const std::string& line : Lines(out)) {
        if (line.find(" -> ") != std::string::npos)
            moves.insert(line);
    }
    return moves;
}

// Takes three previews while the folder can be written, then covers it with a read-only mount and
// asks for them again. The moves have to be the same, nothing may appear on standard error for the
// sort, and a real run has to fail without changing anything.
TEST_F(CliBinaryTest, APreviewOfAReadOnlyFolderShowsWhatAWritableCopyWouldGet) {
    // A folder sorted before, with a file that arrived since in a sub-folder never sorted on its own, previewed
    // while it can be written.
    ASSERT_EQ(Run({"-y", videos().string()}).code, 0);
    CopyTestMedia("video_320x240.mkv", videos() / "sub" / "new.mkv");
    const Result sortPreview = Run({"-n", videos().string()});
    // After the first sort new.mkv is the one video left in sub, and sub has no records of its
    // own, so this preview lists a single move.
    const Result freshPreview = Run({"-n", (videos() / "sub").string()});
    const Result restorePreview = Run({"-n", "--restore", videos().string()});
    ASSERT_EQ(sortPreview.code, 0) << sortPreview.err;
    ASSERT_EQ(restorePreview.code, 0) << restorePreview.err;
    ASSERT_EQ(PreviewMoves(freshPreview.out).size(), 1u) << freshPreview.out;
    const auto before = Snapshot(videos());

    // The same folder, mounted read-only over itself.
    const CReadOnlyMount mount(videos(), videos());
    if (mount.error() != 0)
        GTEST_SKIP() << "no read-only bind mount can be made here (it needs root): " << std::strerror(mount.error());
    // Shows that the mount really took effect. EROFS is reported to root as well, whereas root
    // passes over plain permission bits, so those would not do here.
    ASSERT_NE(::access(videos().c_str(), W_OK), 0);
    ASSERT_EQ(errno, EROFS);

    const Result sorting = Run({"-n", videos().string()});
    EXPECT_EQ(sorting.code, 0) << sorting.err;
    EXPECT_EQ(sorting.err, "");
    EXPECT_EQ(PreviewMoves(sorting.out), PreviewMoves(sortPreview.out));
    // One file is new.mkv: the three videos sorted before are already in their size folders.
    EXPECT_NE(sorting.out.find("Would move: 1 file"), std::string::npos) << sorting.out;
    // A folder without a record, where the preview would make one.
    const Result fresh = Run({"-n", (videos() / "sub").string()});
    EXPECT_EQ(fresh.code, 0) << fresh.err;
    EXPECT_EQ(PreviewMoves(fresh.out), PreviewMoves(freshPreview.out));
    const Result restoring = Run({"-n", "--restore", videos().string()});
    EXPECT_EQ(restoring.code, 0) << restoring.err;
    EXPECT_EQ(PreviewMoves(restoring.out), PreviewMoves(restorePreview.out));
    // The restore covers the three moves of the first sort; new.mkv was not moved by it and does
    // not count.
    EXPECT_NE(restoring.out.find("Would restore: 3 files"), std::string::npos) << restoring.out;

    // The run itself needs to write, and says why it cannot.
    const Result real = Run({"-y", videos().string()});
    EXPECT_EQ(real.code, 1);
    EXPECT_NE(real.err.find("read-only file system"), std::string::npos) << real.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
}

TEST_F(CliBinaryTest, DryRunListsWhatTheRunThenDoesAndChangesNothing) {
    auto before = Snapshot(videos());
    Result dry = Run({"-n", videos().string()});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
    EXPECT_FALSE(fs::exists(videos() / "640_360"));
    EXPECT_FALSE(fs::exists(videos() / "merrowin"));
    // A preview leaves no line in the history either, so there is no history file beside the
    // program.
    EXPECT_TRUE(BesideBinary().empty());
    EXPECT_NE(dry.out.find("Would move: 3 files"), std::string::npos) << dry.out;

    // The run makes the very moves the preview listed, in the same order, same-named files included.
    std::vector<std::string> planned;
    for (const std::string& line : Lines(dry.out)) {
        // Rewrites a preview line in the form of the log: " -> " has four characters, so arrow + 4
        // is where the new path begins. The vector keeps the order, so the comparison below also
        // covers which of the two a.mp4 files becomes a1.mp4.
        if (std::size_t arrow = line.find(" -> "); arrow != std::string::npos)
            planned.push_back(line.substr(0, arrow) + "->" + line.substr(arrow + 4));
    }
    Result real = Run({"-y", videos().string()});
    ASSERT_EQ(real.code, 0) << real.err;
    EXPECT_EQ(planned, Lines(ReadFile(videos() / "merrowin" / "log.log"), "\r\n"));
    EXPECT_EQ(planned.size(), 3u);
}

TEST_F(CliBinaryTest, RestoreDryRunListsTheMovesBackAndKeepsTheLog) {
    ASSERT_EQ(Run({"-y", videos().string()}).code, 0);
    auto sorted = Snapshot(videos());
    Result dry = Run({"--restore", "-n", videos().string()});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(TreeDifference(sorted, Snapshot(videos())), "");
    // The move is listed in the direction the restore would take: from the size folder back to the
    // place in sub.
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
    // The snapshot covers merrowin as well, so this also shows that an idle sort adds nothing to
    // the move log.
    EXPECT_EQ(TreeDifference(once, Snapshot(videos())), "");

    Result dry = Run({"--restore", "-n", videos().string()});
    EXPECT_NE(dry.out.find("Would restore: 3 files\n"), std::string::npos) << dry.out;
    // The second sort must not leave entries that a restore would then have to report as
    // impossible.
    EXPECT_EQ(dry.out.find("Would not restore"), std::string::npos) << dry.out;
    Result restored = Run({"--restore", videos().string()});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_NE(restored.out.find("Restored: 3 files\n"), std::string::npos) << restored.out;
    EXPECT_EQ(restored.out.find("Not restored"), std::string::npos) << restored.out;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
}

// One name consists of three blanks and has no suffix at all; the other ends in a blank, and so
// does its folder. If a name were trimmed anywhere between the disk, the log and the restore, the
// file would not be found again under its old name.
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
    // The three videos of the fixture and the two with blanks in their names.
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
    // Run() gives no terminal, so nobody can be asked. The program has to refuse and name the
    // option that replaces the answer, without leaving a log or a history behind.
    Result refused = Run({videos().string()});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
    EXPECT_FALSE(fs::exists(videos() / "merrowin"));
    EXPECT_TRUE(BesideBinary().empty());
}

TEST_F(CliBinaryTest, MissingPathsAreSkippedAndTheRestRuns) {
    // The missing path makes the exit code 1 although the other file is sorted: the code tells a
    // script that not everything it named was handled.
    Result result = Run({"-y", (temp.path() / "missing").string(), (videos() / "sub" / "b.mkv").string()});
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_NE(result.err.find("quadrel-cli: skipped " + (temp.path() / "missing").string() + ": it does not exist\n"),
              std::string::npos)
        << result.err;
    // A single file is sorted under its own folder.
    EXPECT_TRUE(fs::exists(videos() / "sub" / "320_240" / "b.mkv"));
    EXPECT_TRUE(fs::exists(videos() / "sub" / "merrowin" / "log.log"));

    // When no path is left, the run ends with 1 as well, but with a message of its own.
    Result none = Run({"-y", (temp.path() / "missing").string()});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("nothing to do"), std::string::npos) << none.err;
}

TEST_F(CliBinaryTest, FindPrintsTheListThatIsSorted) {
    const auto before = Snapshot(videos());
    // find writes names separated by NUL characters, which -0 reads, so blanks and line breaks in
    // names do no harm. The pattern leaves out b.mkv, which has to stay where it is.
    const std::string find = "find " + Quote(videos().string()) + " -name '*.mp4' -print0";
    // The list takes up standard input, so no answer could be read from there; the program has to
    // ask for --yes as it does without a terminal.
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

// A list from find names folders, files, links and pipes alike: the files are sorted, the rest stays, each said.
TEST_F(CliBinaryTest, AListWithLinksAndPipesSortsTheFilesAndLeavesTheRest) {
    // The link points to a real video, so a program that followed it would move or count that
    // video twice.
    fs::create_symlink(videos() / "a.mp4", videos() / "link.mp4");
    ASSERT_EQ(::mkfifo((videos() / "pipe.mp4").c_str(), 0600), 0);
    // The shell changes folder before the pipe starts, so quadrel-cli runs in the videos folder as
    // well, and the relative names that find prints are right for it.
    const std::string find = "cd " + Quote(videos().string()) + " && find . -print0";
    Result preview = Run({"--files-from", "-", "-0", "-n"}, {}, find);
    Result sorted = Run({"--files-from", "-", "-0", "-y", "-v"}, {}, find);
    ASSERT_EQ(sorted.code, 0) << sorted.err;
    // The preview and the run have to give the same two reasons with the same counts. Taking
    // pointers avoids copying the results into the list.
    for (const Result* result : {&preview, &sorted}) {
        EXPECT_NE(result->out.find("a link: links are never moved: 1"), std::string::npos) << result->out;
        EXPECT_NE(result->out.find("not a regular file: 1"), std::string::npos) << result->out;
    }
    EXPECT_TRUE(fs::is_symlink(videos() / "link.mp4"));
    EXPECT_TRUE(fs::is_fifo(videos() / "pipe.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "320_240" / "b.mkv"));
}

TEST_F(CliBinaryTest, FilesThatShareOnlyTheRootAreRefused) {
    // Made under /var/tmp, away from the fixture's folder, so that the two files have nothing but
    // / in common.
    TempFolder other("/var/tmp");
    CopyTestMedia("video_640x360.mp4", other.path() / "y.mp4");
    Result result = Run({"-y", (videos() / "a.mp4").string(), (other.path() / "y.mp4").string()});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("share no folder below /"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(videos() / "a.mp4"));
    EXPECT_TRUE(fs::exists(other.path() / "y.mp4"));
    // If the root were accepted as the common folder, the size folder would be made here.
    EXPECT_FALSE(fs::exists("/640_360"));
}

// Typed from inside the folder, ".." names it as well as its real path does; the log holds the real path.
TEST_F(CliBinaryTest, AFolderTypedAsDotDotSortsAndRestoresByAnyName) {
    const auto before = Snapshot(videos());
    const std::string cli = Quote((bin() / "quadrel-cli").string());
    // Run() starts in the fixture's folder, but here ".." has to be typed from inside sub, so the
    // command is built by hand with the same home and XDG folders.
    const std::string inSub = "cd " + Quote((videos() / "sub").string()) + " && HOME=" + Quote(home().string()) +
                              " XDG_CONFIG_HOME=" + Quote((temp.path() / "config").string()) +
                              " XDG_STATE_HOME=" + Quote((temp.path() / "state").string()) + " LANG=C.UTF-8 " + cli;
    ASSERT_EQ(std::system((inSub + " -y .. >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_EQ(ReadFile(videos() / "merrowin" / "log.log").find(".."), std::string::npos);
    // A different spelling of the same folder. It finds the log since both names lead to one real
    // path, and it works from sub, which still exists although the sort emptied it.
    ASSERT_EQ(std::system((inSub + " --restore ../sub/.. >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
}

// As a user who may not search the size folder, every name there fails to be examined: the run ends by itself,
// the files stay with the system's reason, and the preview says the same. (Root may search anything.)
TEST_F(CliBinaryTest, AnUnsearchableSizeFolderEndsTheRunWithItsError) {
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "needs root to run the program as nobody";
    // A third a.mp4, so that three files of the same size all want to go to 640_360: that is the 3
    // in the messages expected below.
    CopyTestMedia("video_640x360.mp4", videos() / "b" / "a.mp4");
    fs::create_directories(videos() / "640_360");
    // Others may pass through the folder but not list it, which is enough for nobody to reach the
    // program and the videos by their full paths.
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The program's folder changes hands as well, because a portable program writes its history
    // there.
    ASSERT_EQ(std::system(("chown -R nobody " + Quote(videos().string()) + " " + Quote(bin().string())).c_str()), 0);
    // Read without execute permission: the names in the folder can be listed, but none of them can
    // be examined. So whether a name is taken there cannot be found out, and a search for a free
    // one must not go on for ever.
    fs::permissions(videos() / "640_360", fs::perms::owner_read | fs::perms::owner_write);
    const auto asNobody = [&](const std::string& arguments) {
        // timeout turns a run that does not end into a failure after 60 seconds. The shell opens
        // out.txt while it is still root, so nobody needs no right to write there.
        const std::string command = "cd / && timeout 60 setpriv --reuid=nobody --regid=nogroup --clear-groups env "
                                    "LANG=C.UTF-8 HOME=/nonexistent " +
                                    Quote((bin() / "quadrel-cli").string()) + " " + arguments + " " +
                                    Quote(videos().string()) + " </dev/null >" +
                                    Quote((temp.path() / "out.txt").string()) + " 2>&1";
        const int status = std::system(command.c_str());
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(temp.path() / "out.txt"));
    };
    const auto [previewCode, preview] = asNobody("-n");
    const auto [code, run] = asNobody("-y");
    EXPECT_EQ(code, 1) << run;
    for (const std::string& output : {preview, run})
        EXPECT_NE(output.find("the move failed: 3"), std::string::npos) << output;
    // The error names the path that could not be examined, in the folder that may not be searched.
    EXPECT_NE(run.find("a.mp4: the move failed: " + (videos() / "640_360" / "a.mp4").string() + ": Permission denied"),
              std::string::npos)
        << run;
    EXPECT_TRUE(fs::exists(videos() / "a.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "b" / "a.mp4"));
    (void)previewCode;
}

/// The "old -> new" lines of a run's output, in their order.
std::vector<std::string> MoveLines(const std::string& out) {
    // Keeps order and duplicates, unlike PreviewMoves(), since the tests that use it compare line
    // for line.
    std::vector<std::string> moves;
    for (const std::string& line : Lines(out)) {
        if (line.find(" -> ") != std::string::npos)
            moves.push_back(line);
    }
    return moves;
}

// 40 files of one name in 20 folders, of two picture sizes: five previews on 1 to 16 threads are the same, the run
// makes exactly the moves previewed, line for line, and after a restore the next sort chooses the same names.
TEST_F(CliBinaryTest, FivePreviewsOfSameNamedFilesOnAnyThreadsAreTheRunLineForLine) {
    const fs::path same = videos() / "same";
    for (int folder = 0; folder < 20; ++folder) {
        // Counting from 100 gives names of equal length, d100 to d119, so their alphabetical order
        // is also their numerical one.
        const fs::path dir = same / ("d" + std::to_string(100 + folder));
        // The two remainders mix the sizes across the folders: 7 + 10 = 17 files are 320x240 and
        // 23 are 640x360. In each size folder one file can keep the name clip.mp4, and the rest
        // get numbers that depend on the order in which they are handled. That order must not
        // depend on which thread finishes first.
        CopyTestMedia(folder % 3 == 0 ? "video_320x240.mkv" : "video_640x360.mp4", dir / "clip.mp4");
        CopyTestMedia(folder % 2 == 0 ? "video_320x240.mkv" : "video_640x360.mp4", dir / "x" / "clip.mp4");
    }
    const std::vector<std::string> planned = MoveLines(Run({"-n", same.string()}).out);
    ASSERT_EQ(planned.size(), 40u);
    // However many files are measured at a time.
    for (const char* jobs : {"1", "2", "16", "4"})
        EXPECT_EQ(MoveLines(Run({"-n", "-j", jobs, same.string()}).out), planned) << "-j " << jobs;
    // -v is needed to make a real run print its moves; the preview lists them without it.
    const Result run = Run({"-y", "-v", "--jobs", "8", same.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(MoveLines(run.out), planned);
    ASSERT_EQ(Run({"--restore", same.string()}).code, 0);
    // The restore has to leave no trace that changes the choice of names, or the second sort would
    // number the files differently.
    EXPECT_EQ(MoveLines(Run({"-y", "-v", same.string()}).out), planned);
}

// -v says how many files were measured at a time and why: the count given, or the pass's own choice.
TEST_F(CliBinaryTest, VerboseOutputNamesTheWorkerCountAndWhereItCameFrom) {
    const std::string v = videos().string();
    const Result given = Run({"-n", "-v", "-j", "3", v});
    ASSERT_EQ(given.code, 0) << given.err;
    const std::vector<std::string> lines = Lines(given.out);
    // The whole line is compared, so the reason in brackets counts as much as the number.
    EXPECT_NE(std::find(lines.begin(), lines.end(), v + ": 3 files measured at a time (--jobs)"), lines.end())
        << given.out;
    const Result chosen = Run({"-n", "-v", v});
    ASSERT_EQ(chosen.code, 0) << chosen.err;
    const std::vector<std::string> chosenLines = Lines(chosen.out);
    // Without --jobs the program chooses for itself: four at a time on a local file system, and
    // the line says so instead of naming the option.
    EXPECT_NE(std::find(chosenLines.begin(), chosenLines.end(),
                        v + ": 4 files measured at a time, as on every local file system"),
              chosenLines.end())
        << chosen.out;
    EXPECT_EQ(Run({"-n", v}).out.find("at a time"), std::string::npos);
}

// -v names every file left alone with its reason, a name that is not UTF-8 with its bad bytes escaped; --json
// names them with their outcomes, under its format version.
TEST_F(CliBinaryTest, FilesLeftAloneAreNamedWithTheirReasons) {
    // Its suffix is that of a video but its content is not, so it is the measuring that rules it
    // out and not the name.
    CopyTestMedia("not_media.mp4", videos() / "notes.mp4");
    // The byte 0xff cannot occur in valid UTF-8, so this name cannot be written to the log as
    // text.
    CopyTestMedia("video_640x360.mp4", videos() / "bad\xff.mp4");
    const std::string v = videos().string();
    const Result verbose = Run({"-n", "-v", v});
    ASSERT_EQ(verbose.code, 0) << verbose.err;
    const std::vector<std::string> lines = Lines(verbose.out);
    // The doubled backslash stands for one in the output: the bad byte is shown as the four
    // characters \xff, so the output itself remains valid text.
    for (const std::string& expected : {"left alone: " + v + "/notes.mp4: no video size",
                                        "left alone: " + v + "/bad\\xff.mp4: a name the move log cannot hold"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << verbose.out;

    const Result json = Run({"-y", "--json", v});
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["format"], 1);
    // Keyed by the old path, so the order of the files in the JSON does not matter. A file that is
    // missing from it yields empty text here and fails the comparison.
    std::map<std::string, std::string> outcomes;
    for (const auto& file : document["passes"][0]["files"])
        outcomes[file["from"]] = file["outcome"];
    EXPECT_EQ(outcomes[v + "/notes.mp4"], "no-video-size");
    EXPECT_EQ(outcomes[v + "/bad\\xff.mp4"], "unloggable-name");
    EXPECT_EQ(outcomes[v + "/a.mp4"], "moved");
    EXPECT_TRUE(fs::exists(videos() / "bad\xff.mp4"));
}

// As a user, a file that may not be read, a file in a folder that may not be entered and a folder that may not be
// listed are each named with the system's error, in the preview and in the run; the other files are sorted.
TEST_F(CliBinaryTest, AsAUserWhatCannotBeReachedIsNamedWithItsError) {
    // Permissions do not bind root: as root, the program runs as nobody.
    const bool root = ::geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "running as root, and setpriv is missing to run the program as nobody";
    CopyTestMedia("video_640x360.mp4", videos() / "secret.mp4");
    CopyTestMedia("video_640x360.mp4", videos() / "shut" / "c.mp4");
    CopyTestMedia("video_640x360.mp4", videos() / "closed" / "d.mp4");
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    if (root) {
        ASSERT_EQ(std::system(("chown -R nobody " + Quote(videos().string()) + " " + Quote(bin().string())).c_str()),
                  0);
    }
    // The permissions are set after the copies are made, as a plain user could not put files into
    // these folders any more.
    fs::permissions(videos() / "secret.mp4", fs::perms::none);
    // Readable but not to be entered: c.mp4 is found by its name, yet cannot be opened.
    fs::permissions(videos() / "shut", fs::perms::owner_read | fs::perms::owner_write);
    // The other way round: it may be entered but not listed, so d.mp4 is not found at all and the
    // message is about the folder.
    fs::permissions(videos() / "closed", fs::perms::owner_write | fs::perms::owner_exec);
    const std::string v = videos().string();
    // Keeps standard output and standard error apart, since the test checks that the error output
    // is a single line. Both files are opened by the calling shell, before the change of user.
    const auto asNobody = [&](const std::string& arguments) {
        const std::string command = std::string("cd / && timeout 60 ") +
                                    (root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "") +
                                    "env LANG=C.UTF-8 HOME=/nonexistent " + Quote((bin() / "quadrel-cli").string()) +
                                    " " + arguments + " " + Quote(v) + " </dev/null >" +
                                    Quote((temp.path() / "out.txt").string()) + " 2>" +
                                    Quote((temp.path() / "err.txt").string());
        const int status = std::system(command.c_str());
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(temp.path() / "out.txt"),
                      ReadFile(temp.path() / "err.txt")};
    };
    const std::vector<std::string> expected = {"left alone: " + v + "/secret.mp4: cannot be read: Permission denied",
                                               "left alone: " + v + "/shut/c.mp4: cannot be read: Permission denied",
                                               "not searched: " + v + "/closed: Permission denied"};
    // The folder that could not be listed is named on standard error, without -v as with it, and ends the run
    // with 1, a preview as well.
    const std::string unlisted = "quadrel-cli: " + v + "/closed: Permission denied";
    // The previews come first, while nothing has moved. The last run finds the tree already
    // sorted, but what cannot be reached is the same in all four, so the same messages are
    // expected.
    for (const char* arguments : {"-n", "-n -v", "-y", "-y -v"}) {
        const Result run = asNobody(arguments);
        EXPECT_EQ(run.code, 1) << arguments << '\n' << run.out << run.err;
        EXPECT_EQ(Lines(run.err), std::vector<std::string>{unlisted}) << arguments;
        const std::vector<std::string> lines = Lines(run.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Folders that could not be searched: 1"), lines.end())
            << arguments << '\n'
            << run.out;
        // Reasons for single files are part of the verbose output; the summary line checked above
        // appears in both forms.
        if (std::string(arguments).ends_with("-v")) {
            for (const std::string& line : expected)
                EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << arguments << '\n' << run.out;
        }
    }
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "secret.mp4"));
    const auto [code, json, jsonErr] = asNobody("-n --json");
    EXPECT_EQ(code, 1) << jsonErr;
    // The error for an unlisted folder is data in the JSON too, so a script need not read standard
    // error to learn of it.
    const nlohmann::json pass = nlohmann::json::parse(json)["passes"][0];
    EXPECT_EQ(pass["unlistedFolders"],
              nlohmann::json::parse(R"([{"folder": ")" + v + R"(/closed", "error": "Permission denied"}])"));
    std::map<std::string, nlohmann::json> files;
    for (const auto& file : pass["files"])
        files[file["from"]] = file;
    EXPECT_EQ(files[v + "/secret.mp4"]["outcome"], "unreadable");
    EXPECT_EQ(files[v + "/secret.mp4"]["error"], "Permission denied");
}

TEST_F(CliBinaryTest, ARestoreOfAFolderWithoutAMoveLogSaysSoAndEndsWithOne) {
    // Sorted on its own, sub has its log inside itself, and the videos folder above it has none.
    ASSERT_EQ(Run({"-y", (videos() / "sub").string()}).code, 0);
    // The folder without a log comes second and makes the exit code 1, but it does not keep the
    // first from being restored.
    const Result restored = Run({"--restore", (videos() / "sub").string(), videos().string()});
    EXPECT_EQ(restored.code, 1);
    EXPECT_NE(restored.err.find("quadrel-cli: no move log in " + videos().string() + "\n"), std::string::npos)
        << restored.err;
    EXPECT_TRUE(fs::exists(videos() / "sub" / "b.mkv")) << "the folder with a log is restored";
}

TEST_F(CliBinaryTest, ARestoreNamingAFileIsRefusedWithoutYesAndATerminal) {
    ASSERT_EQ(Run({"-y", (videos() / "sub").string()}).code, 0);
    const auto before = Snapshot(videos());
    // A single file has no log to restore from, so it counts as something to sort, and that needs
    // a yes. The refusal covers the whole command: the folder that could have been restored is
    // left alone as well.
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
    // Files without a video size are part of a normal run, so with -q not even their count
    // appears.
    Result quiet = Run({"-q", "-y", videos().string()});
    EXPECT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
}

/// The language the environment asks for, and the words of a dry run's summary in it.
struct LanguageCase {
    const char* name;
    // Handed to Run() as its language, so it may hold several assignments separated by blanks.
    const char* environment;
    const char* summary; ///< the first line of the dry run's summary
    // The summary ends with the time taken, so this is also the end of the whole output.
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
    // The one case that needs a real Chinese locale is skipped where none could be built. The
    // other Chinese case works through LANGUAGE and needs just a catalogue.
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
    // The history does not follow the locale, so the same bytes are expected for the English
    // cases. The leading 0 is the number of minutes, which a sort of three small files stays
    // below.
    EXPECT_TRUE(line.starts_with("0\xB7\xD6")) << line;              // "0分"
    EXPECT_NE(line.find("\xC3\xEB\t\t"), std::string::npos) << line; // "秒"
}

INSTANTIATE_TEST_SUITE_P(Languages, CliLanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CliBinaryTest, SuffixesComeFromTheDialogSettingsOrTheOption) {
    const std::string ini = "\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_REMPATH = true\r\nINI_PATH_DIRS = /elsewhere\r\n"
                            "INI_PATH_FILES = \r\nINI_FILE_SUFFIXS = mkv\r\n";
    WriteFile(bin() / "quadrel.ini", ini);
    // The settings name mkv alone, so b.mkv is sorted and a.mp4 stays, although both lie in the
    // folder that was given.
    ASSERT_EQ(Run({"-y", videos().string()}).code, 0);
    EXPECT_TRUE(fs::exists(videos() / "320_240" / "b.mkv"));
    EXPECT_TRUE(fs::exists(videos() / "a.mp4"));
    // The settings belong to the dialog. The program reads them but has to leave the file byte for
    // byte as it was, also when an option differs from them.
    EXPECT_EQ(ReadFile(bin() / "quadrel.ini"), ini);

    // The option takes over from the settings' list, so a.mp4 is sorted now. It is given with a
    // dot here and the settings' suffix without one; both forms work.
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
    // A decoy: if the program still read the file beside itself, it would sort the mp4 files and
    // leave b.mkv.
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
    // One line for the sort and one for the restore, in the same file.
    EXPECT_EQ(Lines(ReadFile(history.front()), "\r\n").size(), 2u);
    EXPECT_EQ(BesideBinary(), std::set<std::string>{"quadrel.ini"});
    // With both XDG folders given, the home folder is not needed and is not even created.
    EXPECT_FALSE(fs::exists(home()));
}

TEST_F(CliBinaryTest, InstalledWithoutXdgFoldersItUsesTheHomeFolder) {
    fs::remove(bin() / ".portable");
    // Run() sets the XDG variables, so this command is put together by hand with both of them
    // unset.
    const std::string command = "cd " + Quote(temp.path().string()) +
                                " && env -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME=" + Quote(home().string()) + " " +
                                Quote((bin() / "quadrel-cli").string()) + " -y " + Quote(videos().string()) +
                                " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    // The history falls back to .local/state below the home folder. No .config folder appears,
    // because settings are looked for but not written.
    EXPECT_EQ(Snapshot(home() / ".local" / "state" / "quadrel").size(), 1u);
    EXPECT_FALSE(fs::exists(home() / ".config"));
    EXPECT_TRUE(BesideBinary().empty());
}

TEST_F(CliBinaryTest, AHistoryFileThatCannotBeWrittenEndsTheRunEarly) {
    char name[128];
    std::time_t now = std::time(nullptr);
    // Has to build the same name as the program does for today, from the local date.
    std::strftime(name, sizeof name, "%Y年%m月%d日.log", std::localtime(&now));
    // A folder of that name cannot be opened for writing by anyone, so the test works for root as
    // well, which a write-protected file would not.
    fs::create_directories(bin() / name); // a folder where the day's history file belongs
    Result result = Run({"-y", videos().string()});
    // The history is written after the moves, so the failure shows in the exit code and the
    // message, and the move log is there for a restore.
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
    // The moves already made stay, with their log.
    EXPECT_TRUE(fs::exists(videos() / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(videos() / "merrowin" / "log.log"));
}

TEST_F(CliBinaryTest, UsageErrorsAndHelp) {
    // Calling it with nothing to do is a usage error, not a request for help: help that was asked
    // for ends with 0.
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

/// The question as shown: what the terminal shows up to "[y/N]".
std::string Question(const std::string& screen) {
    // Cuts at the prompt with its blanks, so the typed answer and what follows are not part of the
    // question. Without a prompt the whole screen is returned.
    return screen.substr(0, screen.find(" [y/N] "));
}

/// text with its line breaks and indents made single blanks, and without the blanks between two characters beyond
/// ASCII (where Chinese text may break without one): the same for a text however it was wrapped, unless a word was
/// broken.
std::string Joined(const std::string& text) {
    // Undoes wrapping so that two layouts of a text can be compared: "ab\n  cd" and "ab cd" both
    // give "ab cd". A break between two Chinese characters leaves nothing behind, because a
    // wrapped text may break there without a blank.
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ' && text[i] != '\n') {
            joined += text[i];
            continue;
        }
        std::size_t next = text.find_first_not_of(" \n", i);
        // Blanks at the very end are dropped, so a final line break makes no difference.
        if (next == std::string::npos)
            break;
        // The high bit marks a byte of a character beyond ASCII in UTF-8. Both neighbours need it:
        // between a Chinese character and a Latin word the blank is kept.
        const bool between = !joined.empty() && (joined.back() & 0x80) != 0 && (text[next] & 0x80) != 0;
        if (!between)
            joined += ' ';
        // One less than next, because the loop adds one: the following round then starts at the
        // character behind the blanks.
        i = next - 1;
    }
    return joined;
}

class CliQuestionTest : public CliBinaryTest, public ::testing::WithParamInterface<const char*> {};

// Asks the same question on a very wide terminal and on a narrow one, and compares the two texts
// once wrapping is undone. The first is answered with no, which ends with 2 and leaves the tree
// for the second, which is answered with yes. The restore command taken from the question then has
// to bring the tree back.
TEST_P(CliQuestionTest, TheQuestionFitsANarrowTerminalAndItsUndoCommandWorksWhenPasted) {
    // A folder whose name a shell would split and cut at its quote.
    const fs::path folder = temp.path() / "my vid's films";
    fs::rename(videos(), folder);
    const auto before = Snapshot(folder);
    const std::vector<std::string> language = {GetParam()};

    // At 1000 columns nothing has to be wrapped, so this gives the text as it was written.
    auto wide = StartOnTerminal({folder.string()}, 1000, language);
    ASSERT_TRUE(wide->WaitFor(" [y/N] ")) << wide->screen();
    const std::string unwrapped = Question(wide->screen());
    wide->Type("n\n");
    EXPECT_EQ(wide->Finish(), 2);

    constexpr int kColumns = 40;
    auto narrow = StartOnTerminal({folder.string()}, kColumns, language);
    ASSERT_TRUE(narrow->WaitFor(" [y/N] ")) << narrow->screen();
    const std::string question = Question(narrow->screen());
    narrow->Type("y\n");
    ASSERT_EQ(narrow->Finish(), 0) << narrow->screen();
    EXPECT_TRUE(fs::exists(folder / "640_360" / "a.mp4"));

    std::string undo;
    // The break is added because Lines() drops a last line that is not closed.
    for (const std::string& line : Lines(question + "\n")) {
        // The command is never broken, so that it can be pasted; every other line fits, but for a single word.
        if (line.starts_with("  quadrel-cli --restore ")) {
            undo = line;
            continue;
        }
        // The width is counted in terminal columns, not bytes. A longer line passes if no blank
        // follows its indent, since it is then a single word that could not be wrapped.
        EXPECT_TRUE(DisplayWidth(line) <= kColumns || line.find(' ', line.find_first_not_of(' ')) == std::string::npos)
            << line;
    }
    EXPECT_EQ(Joined(question), Joined(unwrapped)) << question;
    // The command has to stand on a line of its own, and be the same on both terminals.
    ASSERT_NE(unwrapped.find("\n" + undo + "\n"), std::string::npos) << unwrapped;

    // The program's folder is put in front of PATH, as the command names quadrel-cli without a
    // path. Starting from / shows that the folder is given in a form that works from anywhere,
    // with its blank and its quote protected.
    const std::string paste = "cd / && PATH=" + Quote(bin().string()) + ":\"$PATH\" " + undo + " </dev/null >" +
                              Quote((temp.path() / "out.txt").string()) + " 2>&1";
    ASSERT_EQ(std::system(paste.c_str()), 0) << undo << "\n" << ReadFile(temp.path() / "out.txt");
    EXPECT_EQ(TreeDifference(before, Snapshot(folder)), "");
}

// substr(9) removes "LANGUAGE=", which has nine characters, and leaves en and zh_CN. Test names
// may hold just letters, digits and underscores, so the "=" has to go.
INSTANTIATE_TEST_SUITE_P(Languages, CliQuestionTest, ::testing::Values("LANGUAGE=en", "LANGUAGE=zh_CN"),
                         [](const auto& param) { return std::string(param.param).substr(9); });

/// A key typed at the question that is no answer, and how the program ends.
struct BrokenOffCase {
    const char* name;
    const char* keys;
    // 130 is the shell's convention for an interrupt, 128 plus signal number 2; the end of the
    // input counts as a refusal, with 2.
    int code;
    const char* said; ///< the last line on the terminal
};

// These are the bytes the keys send. The terminal turns the first into an interrupt signal and the
// second into the end of the input, so the program sees neither as text.
const BrokenOffCase kBrokenOffCases[] = {
    {"CtrlC", "\x03", 130, "quadrel-cli: interrupted. Nothing was moved."},
    {"EndOfInput", "\x04", 2, "quadrel-cli: no answer: the input ended. Nothing was moved."},
};

void PrintTo(const BrokenOffCase& broken, std::ostream* out) {
    *out << broken.name;
}

class CliBrokenOffTest : public CliBinaryTest, public ::testing::WithParamInterface<BrokenOffCase> {};

TEST_P(CliBrokenOffTest, AQuestionBrokenOffMovesNothingAndSaysSoOnce) {
    const auto before = Snapshot(videos());
    auto session = StartOnTerminal({videos().string()}, 80);
    ASSERT_TRUE(session->WaitFor(" [y/N] ")) << session->screen();
    session->Type(GetParam().keys);
    EXPECT_EQ(session->Finish(), GetParam().code) << session->screen();
    const std::string screen = session->screen();
    EXPECT_TRUE(screen.ends_with("\n" + std::string(GetParam().said) + "\n")) << screen;
    // The first and the last place where the words occur are the same, so they were printed just
    // once.
    EXPECT_EQ(screen.find("Nothing was moved"), screen.rfind("Nothing was moved")) << screen;
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
    EXPECT_FALSE(fs::exists(videos() / "merrowin"));
    EXPECT_TRUE(BesideBinary().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, CliBrokenOffTest, ::testing::ValuesIn(kBrokenOffCases),
                         [](const auto& param) { return std::string(param.param.name); });

/// The number after text in out, such as 3 for "Moved: " in "Moved: 3 files"; 0 when text is not there.
unsigned long long CountAfter(const std::string& out, const std::string& text) {
    const std::size_t found = out.find(text);
    // std::stoull() reads the digits and stops at the first other character. A missing text counts
    // as 0 because the summary may leave out a line that has nothing to count, and the sum should
    // still work.
    return found == std::string::npos ? 0 : std::stoull(out.substr(found + text.size()));
}

TEST_F(CliBinaryTest, TheQuestionCountsWhatTheSummaryCountsAndTheBarSaysWhatItDoes) {
    // Files that several patterns match count once, and those left alone for their names count too, on both sides.
    CopyTestMedia("video_640x360.mp4", videos() / "sub" / "\xff.mp4");
    // mp4 and MP4 match the same files, which would be counted twice if the matches of the
    // patterns were simply added up.
    auto session = StartOnTerminal({"--suffixes", "mp4|MP4|mkv", videos().string()}, 200);
    ASSERT_TRUE(session->WaitFor(" [y/N] ")) << session->screen();
    const unsigned long long asked = CountAfter(session->screen(), "about to sort ");
    EXPECT_EQ(session->screen().find("more than one pattern"), std::string::npos) << session->screen();
    session->Type("y\n");
    // Waits for the program to end, so that out.txt is complete when it is read.
    session->Finish();
    const std::string out = ReadFile(temp.path() / "out.txt");
    EXPECT_EQ(asked, CountAfter(out, "Moved: ") + CountAfter(out, "Already in their size folders: ") +
                         CountAfter(out, "Left alone: "))
        << session->screen() << out;
    // The carriage return in front shows that the bar is drawn at the start of the line it is
    // already on.
    EXPECT_NE(session->screen().find("\rmoving ["), std::string::npos) << session->screen();
    EXPECT_TRUE(fs::exists(videos() / "320_240" / "b.mkv"));
}

/// A suffix list, where it comes from, and the patterns reported as matching no file.
struct SuffixCase {
    const char* name;
    const char* suffixes;
    bool inSettings; ///< the dialog's settings file holds the list, instead of --suffixes
    std::vector<std::string> reported;
};

// The one separator is "|", so "mp4,mkv" is a single pattern that matches nothing and is reported
// whole. In "mp4|mvk|.mkv" just the mistyped part is named. Empty pieces beside patterns that
// match are passed over, as in "*song*||", but a list that holds nothing else is reported as it
// was given.
const SuffixCase kSuffixCases[] = {
    {"Commas", "mp4,mkv", false, {"mp4,mkv"}},
    {"Semicolons", "mp4;mkv", false, {"mp4;mkv"}},
    {"Empty", "", false, {""}},
    {"SeparatorOnly", "|", false, {"|"}},
    {"OneOfThree", "mp4|mvk|.mkv", false, {"mvk"}},
    {"EveryOneMatches", "mp4|.mkv|*song*||", false, {}},
    {"EveryFile", "*|mvk", false, {}},
    // The settings file's list serves many folders: only one that matches nothing at all is reported.
    {"SettingsOneOfTwo", "mp4|mvk", true, {}},
    {"SettingsCommas", "mp4,mkv", true, {"mp4,mkv"}},
};

void PrintTo(const SuffixCase& suffix, std::ostream* out) {
    *out << suffix.name;
}

class CliSuffixTest : public CliBinaryTest, public ::testing::WithParamInterface<SuffixCase> {};

TEST_P(CliSuffixTest, ASuffixThatMatchesNoFileIsReported) {
    std::vector<std::string> arguments = {"-n", videos().string()};
    if (GetParam().inSettings)
        WriteFile(bin() / "quadrel.ini",
                  std::string("\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_FILE_SUFFIXS = ") + GetParam().suffixes + "\r\n");
    else
        arguments.insert(arguments.begin(), {"--suffixes", GetParam().suffixes});
    Result dry = Run(arguments);
    EXPECT_EQ(dry.code, 0) << dry.err;
    // The complete standard error is compared, so a pattern reported too often or without cause
    // fails the test. For the cases that report nothing it has to be empty.
    std::string expected;
    for (const std::string& pattern : GetParam().reported)
        expected += "quadrel-cli: no file matched \"" + pattern + "\"; patterns are separated by \"|\"\n";
    EXPECT_EQ(dry.err, expected);
    // A pattern without a match is a hint, not an error: the preview still runs to its summary and
    // ends with 0.
    EXPECT_NE(dry.out.find("Would move: "), std::string::npos) << dry.out;
}

INSTANTIATE_TEST_SUITE_P(Lists, CliSuffixTest, ::testing::ValuesIn(kSuffixCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CliBinaryTest, ASuffixThatMatchesNoFileIsReportedInChinese) {
    Result dry = Run({"-n", "--suffixes", "mp4,mkv", videos().string()}, "LANGUAGE=zh_CN");
    EXPECT_EQ(dry.code, 0) << dry.err;
    // The quotation marks change with the language as well, while the pattern between them stays
    // as it was typed.
    EXPECT_EQ(dry.err, "quadrel-cli: 没有文件匹配“mp4,mkv”；各模式之间以“|”分隔\n");
}

/// Arguments the parser refuses, and its message in English and in Chinese.
struct ParserErrorCase {
    std::vector<std::string> arguments;
    const char* english;
    const char* chinese;
};

TEST_F(CliBinaryTest, TheParsersErrorsSpeakTheUsersLanguage) {
    const std::string folder = videos().string();
    // An unknown option, a missing value, an option given twice, a value where none belongs and
    // two options that exclude each other. Most of them include a real folder, so a parser that
    // let one through would have something to sort.
    const ParserErrorCase cases[] = {
        {{"--bogus", folder}, "unknown option: --bogus", "未知选项：--bogus"},
        {{folder, "--suffixes"}, "--suffixes needs a value", "--suffixes 需要一个值"},
        {{"--suffixes", "a", "--suffixes", "b", folder},
         "--suffixes may be given only once",
         "--suffixes 只能给出一次"},
        {{"--yes=maybe", folder}, "--yes takes no value, but was given \"maybe\"", "--yes 不接受值，却给出了“maybe”"},
        {{"-v", "-q", folder},
         "-v (--verbose) and -q (--quiet) contradict each other; give one of them",
         "-v（--verbose）与 -q（--quiet）互相矛盾；请只给出其中一个"},
    };
    const auto before = Snapshot(videos());
    for (const ParserErrorCase& error : cases) {
        Result english = Run(error.arguments);
        EXPECT_EQ(english.code, 2);
        EXPECT_EQ(english.err,
                  "quadrel-cli: " + std::string(error.english) + "\nRun with --help for more information.\n");
        Result chinese = Run(error.arguments, "LANGUAGE=zh_CN");
        EXPECT_EQ(chinese.code, 2);
        EXPECT_EQ(chinese.err,
                  "quadrel-cli: " + std::string(error.chinese) + "\n运行 quadrel-cli --help 查看更多信息。\n");
    }
    // Checked once after all the cases, as a single file moved by any of them would still show
    // here.
    EXPECT_EQ(TreeDifference(before, Snapshot(videos())), "");
}

/// The manual page's text as a terminal shows it, near enough: groff's escapes for '-' and '\'' undone.
std::string ManPageText() {
    std::string text = ReadFile(QUADREL_CLI_MAN_PAGE);
    for (const auto& [escape, plain] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(aq", "'"}}) {
        // Searches from the beginning after each replacement. That ends, because neither
        // replacement contains the escape it stands for.
        for (std::size_t found; (found = text.find(escape)) != std::string::npos;)
            text.replace(found, escape.size(), plain);
    }
    return text;
}

TEST_F(CliBinaryTest, TheHelpEndsWithExamplesThatTheManualPageShowsToo) {
    Result help = Run({"--help"});
    ASSERT_EQ(help.code, 0);
    const std::size_t examples = help.out.find("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos) << help.out;
    // Checks that the examples come after the exit codes, so they are what a reader sees last.
    EXPECT_GT(examples, help.out.find("Exit codes:"));
    const std::string manPage = ManPageText();
    const std::size_t manExamples = manPage.find(".SH EXAMPLES");
    ASSERT_NE(manExamples, std::string::npos);
    std::vector<std::string> commands;
    // 11 is the length of "\nExamples:\n", so the search starts on the first line below the
    // heading.
    for (const std::string& line : Lines(help.out.substr(examples + 11))) {
        // In this section a line indented by exactly two blanks is a command, and a deeper indent
        // belongs to an explanation. The two blanks are cut off so that the command can be looked
        // up in the manual page.
        if (line.starts_with("  ") && !line.starts_with("   "))
            commands.push_back(line.substr(2));
    }
    // Guards the loops below: if the indent of the help changed, no commands would be found and
    // the comparison with the manual page would pass without checking anything.
    EXPECT_EQ(commands.size(), 6u) << help.out;
    for (const char* kind :
         {" -n ", " --restore ", " --restore --last ", "-print0 | quadrel-cli --files-from - -0", "--json"})
        EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [kind](const std::string& command) {
            return command.find(kind) != std::string::npos;
        })) << kind;
    // The search starts at the EXAMPLES heading, so a command that the manual page mentions just
    // in an earlier section does not count.
    for (const std::string& command : commands)
        EXPECT_NE(manPage.find(command, manExamples), std::string::npos) << command;

    Result chinese = Run({"--help"}, "LANGUAGE=zh_CN");
    EXPECT_NE(chinese.out.find("\n示例：\n"), std::string::npos) << chinese.out;
}

} // namespace
