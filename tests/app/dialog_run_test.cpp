/*
 * Presses the OK button's function, OnOkButton, on real files in a temporary folder, with a
 * scripted host in place of the windows, and checks the messages shown, the files on disk and the
 * records written. A test fills the host's fields and answers, copies videos in, calls Run and
 * compares. Host, settings and disk live as long as the test, so a second Run meets what the first
 * left behind; the restore tests rest on this and clear the host's messages in between. The final
 * messages are checked as whole texts from a table of cases that shares the same fixture.
 */
#include "app/dialog_run.h"

#include "run/run.h"

#include "media/media_info.h"
#include "platform/disk_operations.h"
#include "platform/file_system.h"
#include "platform/system_error.h"

#include "record/move_log.h"
#include "settings/sort_settings.h"
#include "support/listing_count.h"
#include "support/scripted_host.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compared character for character as the opening of the question; the tests append the list of
// what would move, so a change of wording in the program has to be made here too.
const std::wstring kWarning = L"1.本程序具有一定的危险性，请务必小心操作。\n"
                              L"2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！\n"
                              L"3.万一操作错误，请使用本程序自带的恢复功能！\n\n是否继续？";

// The members are public because the table of final messages prepares its cases with lambdas and
// helpers that get the fixture by reference from outside the class.
class SortingRun : public ::testing::Test {
public:
    // Stands first because app, work and files are initialised from it, in the order of
    // declaration; it is also destroyed last, after the members that may still use its folders.
    TempFolder temp;
    fs::path app = temp.path() / "app";
    fs::path work = temp.path() / "work";
    // The settings file and the history folder both lie in app, so an app folder still empty after
    // a run shows that neither was written.
    RunFiles files{ToWide(app / "quadrel.ini"), ToWide(app)};
    // Carries both directions: a test sets folders, files, picks, answers and restoreChecked
    // before the run, and reads messages, focuses, flashes and progress after it.
    ScriptedHost host;
    SortSettings settings;
    CMediaInfoLibrary library;
    CDiskOperations disk;

    // The field initialisers just join paths. The folders are made here because fs::is_empty and
    // directory_iterator throw on a missing one.
    void SetUp() override {
        fs::create_directories(app);
        fs::create_directories(work);
    }

    // Passes no stop flag; the tests of a stopped run call OnOkButton themselves to hand one in.
    void Run() { OnOkButton(host, settings, files, library); }

    /// The history lines written by the runs, decoded.
    std::vector<std::wstring> HistoryLines() const {
        std::vector<std::wstring> lines;
        for (const auto& entry : fs::directory_iterator(app)) {
            // The settings file lies in the same folder and is passed over by its extension.
            if (entry.path().extension() != ".log")
                continue;
            std::string bytes = ReadFile(entry.path());
            // A line counts once its CR LF is there. For "a\r\nb\r\n" start goes 0, 3, 6, and the
            // search from 6 finds nothing and ends the loop; a last line without CR LF would be
            // left out.
            for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
                lines.push_back(NarrowToWide(bytes.substr(start, end - start)));
        }
        return lines;
    }

    // The kinds in the order shown, so that one comparison checks how many messages came and in
    // which sequence.
    std::vector<std::wstring> Kinds() const {
        std::vector<std::wstring> kinds;
        for (const auto& message : host.messages)
            kinds.push_back(message.kind);
        return kinds;
    }
};

// Neither a folder nor a pick is scripted: the run ends at the picker, gives the focus back once
// and writes nothing.
TEST_F(SortingRun, CancelledPickerChangesNothing) {
    Run();
    EXPECT_EQ(host.pickerTitles, std::vector<std::wstring>{L"请选择文件夹"});
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.focuses, 1);
    EXPECT_EQ(host.progressObjects, 0);
    EXPECT_TRUE(settings.folders.empty());
    EXPECT_TRUE(fs::is_empty(app));
}

// A No comes after the settings object has taken over the texts of the fields but before anything
// is written: settings changes in memory while app stays empty.
TEST_F(SortingRun, DeclinedWarningStillReplacesRememberedPaths) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    host.folders = ToWide(work) + L"|/elsewhere";
    host.files = ToWide(work / "a.mp4");
    host.answers = {false};
    Run();

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, L"question");
    // The warning as it stands, then what would move: the single file under its folder, each folder's files (the
    // file named is the single-file pass's, and not counted again in its folder).
    EXPECT_EQ(host.messages[0].text, kWarning + L"\n\n将要整理：\n1个单独的文件，整理到" + ToWide(work) + L"中\n" +
                                         ToWide(work) + L"：找到0个文件\n/elsewhere：文件夹不存在，不会处理");
    EXPECT_EQ(host.messages[0].caption, L"提示");
    // The whole field is one remembered entry, its '|' included; it is not split into folders.
    EXPECT_EQ(settings.folders, std::vector<std::wstring>{host.folders});
    EXPECT_EQ(settings.files, std::vector<std::wstring>{host.files});
    EXPECT_TRUE(fs::exists(work / "a.mp4"));
    EXPECT_EQ(host.focuses, 1);
    EXPECT_EQ(host.progressObjects, 0);
    EXPECT_TRUE(fs::is_empty(app));
}

TEST_F(SortingRun, TheSettingsChoicesReachTheCountAndTheRun) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / ".Trash-1000" / "files" / "t.mkv");
    CopyTestMedia("video_320x240.mkv", work / "keep" / "k.mkv");
    CopyTestMedia("tricky_rotated.mp4", work / "sub" / "phone.mp4");
    // Written in capitals against a folder named keep, so the match has to ignore case.
    settings.exclude = {L"KEEP"};
    // The slash in the pattern makes nested folders: the 640x360 video goes to 360p/640x360.
    settings.folderName = L"{class}/{width}x{height}";
    settings.displayedSize = true;
    host.picks = {ToWide(work)};
    host.answers = {true};
    Run();

    ASSERT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"information"}));
    // Two of the four videos count: t.mkv lies under a folder whose name starts with a dot, and
    // k.mkv under the excluded one.
    EXPECT_NE(host.messages[0].text.find(ToWide(work) + L"：找到2个文件"), std::wstring::npos) << host.messages[0].text;
    EXPECT_TRUE(fs::exists(work / "360p" / "640x360" / "a.mp4"));
    // With displayedSize the rotated video is filed by the size it is shown at, 240 wide and 320
    // high. Its class is 240p, the shorter side, as 360p is for 640x360.
    EXPECT_TRUE(fs::exists(work / "240p" / "240x320" / "phone.mp4"));
    EXPECT_TRUE(fs::exists(work / ".Trash-1000" / "files" / "t.mkv"));
    EXPECT_TRUE(fs::exists(work / "keep" / "k.mkv"));
}

// No answer is scripted, so both runs stop at the question and its text is all that is looked at.
TEST_F(SortingRun, TheWarningListsEveryChoiceThatDiffersFromTheDefaults) {
    host.folders = ToWide(work);
    Run();
    ASSERT_EQ(Kinds(), std::vector<std::wstring>{L"question"});
    EXPECT_EQ(host.messages[0].text.find(L"与默认不同的选项"), std::wstring::npos) << FromWide(host.messages[0].text);

    settings.folderName = L"{class}";
    settings.exclude = {L"KEEP", L"*.part"};
    settings.hiddenFolders = true;
    settings.maxDepth = 2;
    settings.displayedSize = true;
    settings.mainStream = true;
    host.messages.clear();
    Run();
    ASSERT_EQ(Kinds(), std::vector<std::wstring>{L"question"});
    // The choices must close the text in this order, names to skip joined by '|'; ends_with also
    // fails when something more is listed after them.
    EXPECT_TRUE(host.messages[0].text.ends_with(
        L"\n\n与默认不同的选项：\n尺寸文件夹的名称：{class}\n跳过的名称：KEEP|*.part\n也整理隐藏文件夹（名称以 . "
        L"开头）\n最多进入2层子文件夹\n按显示尺寸（考虑旋转和像素宽高比）\n按主画面（默认的或最大的视频流）"))
        << FromWide(host.messages[0].text);
}

TEST_F(SortingRun, AFolderNameLeavingTheFolderIsRefusedBeforeTheQuestion) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    settings.folderName = L"../{class}";
    host.picks = {ToWide(work)};
    Run();

    // One information and no question: the pattern is refused before the user is asked to agree to
    // anything.
    ASSERT_EQ(Kinds(), std::vector<std::wstring>{L"information"});
    EXPECT_NE(host.messages[0].text.find(L"../{class}"), std::wstring::npos);
    EXPECT_TRUE(fs::exists(work / "a.mp4"));
    EXPECT_FALSE(fs::exists(work / "merrowin"));
    // Seen from work, ../{class} would be 360p beside it for this video, so that is where a move
    // out of the folder would show.
    EXPECT_FALSE(fs::exists(temp.path() / "360p"));
}

TEST_F(SortingRun, PickedFolderIsSortedAfterTheWarning) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / "sub" / "b.mkv");
    settings.rememberPaths = false;
    host.picks = {ToWide(work)};
    host.answers = {true};
    Run();

    // The picked folder is put into the folder field, as if it had been typed there.
    EXPECT_EQ(host.folders, ToWide(work));
    EXPECT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"information"}));
    EXPECT_TRUE(fs::exists(work / "640_360" / "a.mp4"));
    // The size folders are made directly under the sorted folder, so b.mkv leaves sub instead of
    // getting a 320_240 inside it.
    EXPECT_TRUE(fs::exists(work / "320_240" / "b.mkv"));
    EXPECT_FALSE(fs::exists(work / "a.mp4"));
    const std::string log = ReadFile(fs::path(MoveLogPath((work).string())));
    // The move log holds one line for each file moved, here two.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    // Not remembered: the settings file is written with the lists as they were.
    EXPECT_EQ(ReadFile(app / "quadrel.ini"), "\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_REMPATH = false\r\n"
                                             "INI_PATH_DIRS = \r\nINI_PATH_FILES = \r\nINI_FILE_SUFFIXS = *\r\n");
}

/// A host whose user, while the question waits, changes the folder before answering.
class ChangedAtTheQuestion : public ScriptedHost {
public:
    // Left empty, the question is answered with no change made first.
    std::function<void()> change;
    bool AskYesNo(const std::wstring& text, const std::wstring& caption) override {
        // Emptied before the function runs, so the change happens at the first question and is not
        // repeated at a later one.
        if (change)
            std::exchange(change, nullptr)();
        return ScriptedHost::AskYesNo(text, caption);
    }
};

// The question's count and the run read one walk of each folder: the run sorts the files the question counted, and
// a file that arrives while it waits is left for the next run.
TEST_F(SortingRun, EachFolderIsWalkedOnceAndTheRunSortsWhatTheQuestionCounted) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / "sub" / "b.mkv");
    // Takes the place of the fixture's host, which is why this test calls OnOkButton directly
    // instead of Run.
    ChangedAtTheQuestion changing;
    changing.folders = ToWide(work);
    changing.answers = {true};
    changing.change = [this] { CopyTestMedia("video_176x144.avi", work / "late.avi"); };
    // Clears the counts right before the run, so that the numbers read below are this run's
    // listings.
    ResetListings();
    OnOkButton(changing, settings, files, library);

    ASSERT_EQ(changing.messages.size(), 2u);
    EXPECT_NE(changing.messages[0].text.find(ToWide(work) + L"：找到2个文件"), std::wstring::npos)
        << changing.messages[0].text;
    // A second walk, one for the count and one for the moves, would give 2 here.
    EXPECT_EQ(ListingsOf(work.string()), 1);
    EXPECT_EQ(ListingsOf((work / "sub").string()), 1);
    EXPECT_TRUE(fs::exists(work / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "320_240" / "b.mkv"));
    // Copied in after the count was made and before the answer, so the question says 2 files and
    // the run leaves this one where it is.
    EXPECT_TRUE(fs::exists(work / "late.avi"));
    EXPECT_FALSE(fs::exists(work / "176_144"));
}

TEST_F(SortingRun, SingleFilesThenFoldersEachInTheirOwnPass) {
    CopyTestMedia("video_640x360.mp4", work / "files" / "x" / "one.mp4");
    CopyTestMedia("video_176x144.avi", work / "files" / "y" / "two.avi");
    CopyTestMedia("video_352x288.mov", work / "first" / "c.mov");
    CopyTestMedia("video_128x96.mpg", work / "second" / "d.mpg");
    const std::wstring folderText = ToWide(work / "first") + L"|" + ToWide(work / "second");
    // Two of the four pieces name no file to sort: a folder and a missing path. The other two lie
    // in files/x and files/y, whose common parent, files, becomes the root of their pass.
    const std::wstring fileText = ToWide(work / "files" / "x" / "one.mp4") + L"|" + ToWide(work / "files") + L"|" +
                                  ToWide(work / "files" / "y" / "two.avi") + L"|" + ToWide(work / "gone.mp4");
    host.folders = folderText;
    host.files = fileText;
    host.answers = {true};
    Run();

    // The single files go under their common parent, the folders' files under their own folder.
    EXPECT_TRUE(fs::exists(work / "files" / "640_360" / "one.mp4"));
    EXPECT_TRUE(fs::exists(work / "files" / "176_144" / "two.avi"));
    EXPECT_TRUE(fs::exists(work / "first" / "352_288" / "c.mov"));
    EXPECT_TRUE(fs::exists(work / "second" / "128_96" / "d.mpg"));
    // Each pass keeps its own move log under its own root, which lets one folder be restored
    // without the others.
    for (const char* folder : {"files", "first", "second"})
        EXPECT_TRUE(fs::exists(fs::path(MoveLogPath((work / folder).string())))) << folder;

    // Three passes, the single files and then the two folders: one flash and one start and end for
    // each, all on a single progress object.
    EXPECT_EQ(host.flashes, 3);
    EXPECT_EQ(host.progressObjects, 1);
    EXPECT_EQ(host.progress->events(), (std::vector<std::string>{"start", "end", "start", "end", "start", "end"}));

    ASSERT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"information"}));
    const auto& done = host.messages[1];
    EXPECT_EQ(done.caption, L"終わり！");
    const std::wstring start = L"耗时:";
    const std::wstring end = L"\n文件整理到目录中啦！";
    ASSERT_TRUE(done.text.starts_with(start) && done.text.ends_with(end)) << FromWide(done.text);
    // The time is what remains between the two fixed parts. The assertion above guarantees that
    // both are there, so the subtraction cannot wrap round.
    const std::wstring timeText = done.text.substr(start.size(), done.text.size() - start.size() - end.size());
    // A run of a few seconds.
    EXPECT_TRUE(timeText.starts_with(L"0分") && timeText.ends_with(L"秒")) << FromWide(timeText);
    // Recorded together with the message: the progress object has to be gone before the final
    // message is shown.
    EXPECT_EQ(done.liveProgress, 0);
    EXPECT_EQ(host.focuses, 1);

    auto lines = HistoryLines();
    ASSERT_EQ(lines.size(), 1u);
    // The history line opens with the same time text as the message and ends with the folder of
    // the last pass.
    EXPECT_TRUE(lines[0].starts_with(timeText + L"\t\t")) << FromWide(lines[0]);
    EXPECT_TRUE(lines[0].ends_with(L"\t\t" + ToWide(work / "second"))) << FromWide(lines[0]);

    std::string ini = ReadFile(app / "quadrel.ini");
    // Both fields are saved as typed, with the folder and the missing file still among the single
    // files.
    EXPECT_NE(ini.find("INI_PATH_DIRS = " + FromWide(folderText).string() + "\r\n"), std::string::npos);
    EXPECT_NE(ini.find("INI_PATH_FILES = " + FromWide(fileText).string() + "\r\n"), std::string::npos);
}

TEST_F(SortingRun, MissingAndEmptyFolderPiecesOnlySetTheRoot) {
    CopyTestMedia("video_640x360.mp4", work / "a" / "v.mp4");
    // The closing '|' leaves an empty piece at the end of each field; it is neither sorted nor
    // reported as an error.
    host.folders = ToWide(work / "a") + L"|" + ToWide(work / "missing") + L"|";
    host.files = ToWide(work / "a") + L"|" + ToWide(work / "missing.mp4") + L"|";
    host.answers = {true};
    Run();

    EXPECT_TRUE(fs::exists(work / "a" / "640_360" / "v.mp4"));
    EXPECT_FALSE(fs::exists(work / "missing"));
    // One pass for folder a. The file field names a folder, a missing file and nothing, so there
    // is no pass for single files.
    EXPECT_EQ(host.flashes, 1);
    EXPECT_EQ(host.progress->events(), (std::vector<std::string>{"start", "end"}));
    auto lines = HistoryLines();
    ASSERT_EQ(lines.size(), 1u);
    // The last piece of the folder field is the empty one after the closing '|'. It sets the root
    // although nothing is sorted for it, so the line ends in two tabs with no path behind them.
    EXPECT_TRUE(lines[0].ends_with(L"\t\t")) << FromWide(lines[0]);
}

TEST_F(SortingRun, RestoreRunSortsSingleFilesAndRestoresFolders) {
    CopyTestMedia("video_640x360.mp4", work / "folder" / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / "folder" / "deep" / "b.mkv");
    host.folders = ToWide(work / "folder");
    host.answers = {true};
    Run();
    ASSERT_TRUE(fs::exists(work / "folder" / "640_360" / "a.mp4"));

    CopyTestMedia("video_176x144.avi", work / "single" / "c.avi");
    host.messages.clear();
    // The box changes what happens to the folder field alone: its folder is restored, while the
    // single file is still sorted.
    host.restoreChecked = true;
    host.files = ToWide(work / "single" / "c.avi");
    Run();

    // Neither the restore of a single run nor the sorting of the single file beside it asks a
    // question.
    EXPECT_EQ(Kinds(), std::vector<std::wstring>{L"information"});
    EXPECT_TRUE(fs::exists(work / "single" / "176_144" / "c.avi"));
    EXPECT_TRUE(fs::exists(work / "folder" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "folder" / "deep" / "b.mkv"));
    // A log whose moves have all been undone is removed, so the same moves cannot be restored a
    // second time.
    EXPECT_FALSE(fs::exists(fs::path(MoveLogPath((work / "folder").string()))));
    // A restore run adds its line to the history as a sorting run does.
    EXPECT_EQ(HistoryLines().size(), 2u);
}

// A folder sorted twice: the restore asks whether to undo the last run alone. Yes puts back the second run's
// files only; No, asked again, puts back everything.
TEST_F(SortingRun, ARestoreOfSeveralRunsOffersTheLastRunAlone) {
    CopyTestMedia("video_640x360.mp4", work / "folder" / "a.mp4");
    host.folders = ToWide(work / "folder");
    host.answers = {true};
    Run();
    CopyTestMedia("video_320x240.mkv", work / "folder" / "deep" / "b.mkv");
    // The second run asks its question again, so it needs an answer of its own.
    host.answers = {true};
    Run();
    ASSERT_TRUE(fs::exists(work / "folder" / "320_240" / "b.mkv"));

    host.messages.clear();
    host.restoreChecked = true;
    host.answers = {true};
    Run();
    ASSERT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"information"}));
    EXPECT_NE(host.messages[0].text.find(L"只撤销最近一次运行"), std::wstring::npos);
    EXPECT_TRUE(fs::exists(work / "folder" / "deep" / "b.mkv"));
    EXPECT_TRUE(fs::exists(work / "folder" / "640_360" / "a.mp4")) << "the first run stays sorted";

    // One run left: nothing to choose between.
    host.messages.clear();
    Run();
    EXPECT_EQ(Kinds(), std::vector<std::wstring>{L"information"});
    EXPECT_TRUE(fs::exists(work / "folder" / "a.mp4"));
    // Once the last remaining run is undone, the folder that held the record goes as well.
    EXPECT_FALSE(fs::exists(work / "folder" / "merrowin"));
}

// A folder sorted, renamed, and restored under its new name: the final message says where the log was written.
TEST_F(SortingRun, ARenamedFolderIsRestoredAndTheMessageSaysWhereItWasSorted) {
    CopyTestMedia("video_640x360.mp4", work / "folder" / "a.mp4");
    host.folders = ToWide(work / "folder");
    host.answers = {true};
    Run();
    // The log travels inside the folder, but its lines still name paths under work/folder; the
    // restore has to carry them over to the new place.
    fs::rename(work / "folder", work / "renamed");
    host.messages.clear();
    host.restoreChecked = true;
    host.folders = ToWide(work / "renamed");
    Run();
    EXPECT_TRUE(fs::exists(work / "renamed" / "a.mp4"));
    ASSERT_EQ(Kinds(), std::vector<std::wstring>{L"information"});
    EXPECT_NE(host.messages[0].text.find(ToWide(work / "renamed") + L"：移动日志写入时，此文件夹位于 " +
                                         ToWide(work / "folder")),
              std::wstring::npos)
        << FromWide(host.messages[0].text);
}

// A folder typed with ".." and doubled separators is sorted under its real path, which the log records, so the
// plain path restores it.
TEST_F(SortingRun, AFolderTypedAnyWayIsRestoredByItsPlainPath) {
    CopyTestMedia("video_640x360.mp4", work / "folder" / "a.mp4");
    // The folder deep has to exist: the system looks it up before it takes the step back that ".."
    // asks for.
    fs::create_directories(work / "folder" / "deep");
    host.folders = ToWide(work) + L"//folder/deep/..";
    host.answers = {true};
    Run();
    ASSERT_TRUE(fs::exists(work / "folder" / "640_360" / "a.mp4"));
    // The exact form of a log line: the full old path, an arrow, the full new path, CR LF. Neither
    // the doubled separator nor ".." is left in it.
    EXPECT_EQ(ReadFile(fs::path(MoveLogPath((work / "folder").string()))),
              (work / "folder" / "a.mp4").string() + "->" + (work / "folder" / "640_360" / "a.mp4").string() + "\r\n");

    host.restoreChecked = true;
    host.folders = ToWide(work / "folder");
    Run();
    EXPECT_TRUE(fs::exists(work / "folder" / "a.mp4"));
}

TEST_F(SortingRun, HistoryFailureSkipsTheRestOfTheEnding) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    // The folder does not exist, so the history line cannot be written although the moves before
    // it succeed.
    files.historyFolder = ToWide(temp.path() / "no-such-folder");
    host.folders = ToWide(work);
    host.answers = {true};
    Run();

    EXPECT_TRUE(fs::exists(work / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(fs::path(MoveLogPath((work).string()))));
    // The ending starts with the history. When that fails, the settings file, the closing
    // information and the focus, which would follow, are left out; the moves and their log stay.
    ASSERT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"file error"}));
    EXPECT_NE(host.messages[1].caption.find(L"no-such-folder"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(app / "quadrel.ini"));
    EXPECT_EQ(host.liveProgress, 0);
    EXPECT_EQ(host.focuses, 0);
}

TEST_F(SortingRun, AFolderWhoseRecordCannotBeWrittenIsLeftAloneAndReported) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    // A plain file where the record's folder belongs: no log can be made, not even by root.
    WriteFile(work / "merrowin", "in the way");
    // This folder lies inside work, so both given folders reach b.mkv. The first pass moves
    // nothing, and the second still finds the file in its place.
    CopyTestMedia("video_320x240.mkv", work / "other" / "b.mkv");
    host.folders = ToWide(work) + L"|" + ToWide(work / "other");
    host.answers = {true};
    Run();

    EXPECT_TRUE(fs::exists(work / "a.mp4")) << "no move without its record";
    EXPECT_TRUE(fs::exists(work / "other" / "320_240" / "b.mkv")) << "the next folder is sorted";
    ASSERT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"file error", L"information"}));
    EXPECT_EQ(host.messages[1].caption, ToWide(work / "merrowin")) << "the file in the way is named";
    EXPECT_FALSE(host.messages[1].text.empty());
    EXPECT_EQ(ReadFile(work / "merrowin"), "in the way");
}

TEST_F(SortingRun, TheFinalMessageCountsTheFilesLeftAlone) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    CopyTestMedia("not_media.txt", work / "notes.txt");
    CopyTestMedia("audio_only.mp3", work / "song.mp3");
    host.folders = ToWide(work);
    host.answers = {true};
    Run();

    ASSERT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"information"}));
    // The text file and the sound file have no picture size: they are counted together in one line
    // after the usual ending.
    EXPECT_TRUE(host.messages[1].text.ends_with(L"\n文件整理到目录中啦！\n有2个文件读不出画面尺寸，留在原处。"))
        << FromWide(host.messages[1].text);
}

/// Sets HOME for the length of a test.
class HomeFolder {
public:
    explicit HomeFolder(const fs::path& home) {
        // Copied into a string before setenv, which may change or free the text getenv points to.
        // When HOME is not set, saved_ stays empty.
        if (const char* saved = std::getenv("HOME"))
            saved_ = saved;
        ::setenv("HOME", home.c_str(), 1);
    }
    // Runs as well when an assertion leaves the test early, so the tests after it in the same
    // process see the old HOME again.
    ~HomeFolder() {
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // Two objects holding the same saved value would each put it back, the later one undoing
    // whatever was set in between.
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    // No value means that HOME was not set at all, which is not the same as set to an empty text;
    // the destructor tells the two apart.
    std::optional<std::string> saved_;
};

TEST_F(SortingRun, PickedHomeFolderIsNamedAsSuchInTheWarning) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / "deep" / "b.mkv");
    HomeFolder home(work);
    // Picked in another spelling of the same folder.
    const std::wstring picked = ToWide(work / "deep" / "..");
    host.picks = {picked};
    Run();

    ASSERT_EQ(Kinds(), std::vector<std::wstring>{L"question"});
    // The home folder is recognised through deep/.., so the folders are compared and not their
    // spellings, while the message repeats the path as picked.
    EXPECT_EQ(host.messages[0].text,
              kWarning + L"\n\n将要整理：\n" + picked + L"：找到2个文件\n注意：" + picked + L" 是你的主文件夹！");
    EXPECT_TRUE(fs::exists(work / "a.mp4"));
}

TEST_F(SortingRun, TheTopOfAFileSystemIsNamedAsSuchInTheWarning) {
    // The terminals' file system: mounted wherever Linux runs, and it holds no regular file.
    if (!IsFileSystemRoot(L"/dev/pts"))
        GTEST_SKIP() << "/dev/pts is no mount point here";
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    // The ordinary folder beside it shows that the note follows the folder it concerns and is not
    // put on the whole list.
    host.folders = L"/dev/pts|" + ToWide(work);
    Run();

    ASSERT_EQ(Kinds(), std::vector<std::wstring>{L"question"});
    EXPECT_EQ(host.messages[0].text,
              kWarning + L"\n\n将要整理：\n/dev/pts：找到0个文件\n注意：/dev/pts 是一个文件系统的根目录！\n" +
                  ToWide(work) + L"：找到1个文件");
}

TEST_F(SortingRun, ManyFoldersAreCountedPastTheTenthInTheWarning) {
    std::wstring folders;
    for (int i = 0; i < 12; ++i)
        folders += ToWide(work / ("f" + std::to_string(i))) + L"|";
    // One folder has to exist: with none of the paths there, the run would end in a message and
    // never reach the question.
    fs::create_directories(work / "f0");
    host.folders = folders;
    Run();

    ASSERT_EQ(Kinds(), std::vector<std::wstring>{L"question"});
    const std::wstring& text = host.messages[0].text;
    EXPECT_NE(text.find(ToWide(work / "f9") + L"：文件夹不存在"), std::wstring::npos) << FromWide(text);
    EXPECT_EQ(text.find(ToWide(work / "f10")), std::wstring::npos) << FromWide(text);
    // Twelve folders are named, f0 to f9 are listed, and 12 - 10 = 2 remain. The empty piece after
    // the last '|' is not counted, or this would say 3.
    EXPECT_TRUE(text.ends_with(L"\n还有2个文件夹")) << FromWide(text);
}

/// One final message: what the fields hold and what is on disk before the run, then how the message is shown and
/// what it says, in which {work} stands for the work folder and {time} for the line of the time taken.
struct FinalMessageCase {
    const char* name;
    // Runs before the run under test and may make a run of its own, as the restore cases do to
    // have something to put back.
    std::function<void(SortingRun&)> prepare;
    std::wstring caption;
    bool warning;
    // The whole text and not a part of it, so an added or missing line fails the case.
    std::wstring expected;
    // Empty when the message is expected to come without details.
    std::wstring details;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// FinalMessageCase; without it a failing case would be printed as raw bytes.
void PrintTo(const FinalMessageCase& test, std::ostream* out) {
    *out << test.name;
}

// Adds the parameter to the same folders and host, so the tests declared with TEST_F on SortingRun
// need no parameter.
class FinalMessage : public SortingRun, public ::testing::WithParamInterface<FinalMessageCase> {};

/// Sorts work/folder with one video in it and one deeper, so that a restore has two files to put back.
void SortTwoVideos(SortingRun& run) {
    CopyTestMedia("video_640x360.mp4", run.work / "folder" / "a.mp4");
    CopyTestMedia("video_320x240.mkv", run.work / "folder" / "deep" / "b.mkv");
    run.host.folders = ToWide(run.work / "folder");
    run.host.answers = {true};
    run.Run();
    // ASSERT needs a function that returns void, and on failure it leaves this helper alone, not
    // the test that called it.
    ASSERT_TRUE(fs::exists(run.work / "folder" / "640_360" / "a.mp4"));
    // Drops the messages of the sorting, so that what is found after the next run belongs to the
    // restore.
    run.host.messages.clear();
}

/// Copies a video to each name in folder, where a plain file takes the place of their size folder.
void SizeFolderTaken(const fs::path& folder, std::initializer_list<const char*> names) {
    for (const char* name : names)
        CopyTestMedia("video_640x360.mp4", folder / name);
    // The walk finds this plain file too, and it has no picture size: that is why the cases using
    // it expect one file that could not be read besides the failed ones.
    WriteFile(folder / "640_360", "a file where the size folder belongs");
}

TEST_P(FinalMessage, SaysWhatHappened) {
    GetParam().prepare(*this);
    Run();

    ASSERT_FALSE(host.messages.empty());
    // The last message is the one under test; a question asked before it is not looked at.
    const auto& done = host.messages.back();
    EXPECT_EQ(done.kind, L"information");
    EXPECT_EQ(done.caption, GetParam().caption);
    EXPECT_EQ(done.warning, GetParam().warning);
    std::wstring timeLine;
    // The time varies, so its line is taken from the message itself, provided the run stayed under
    // a minute. Where it ends the text, as in NothingToSort, find gives npos, and npos - at is
    // still more than what is left, so substr takes the rest. A message without a time leaves
    // timeLine empty.
    if (const std::size_t at = done.text.find(L"耗时:0分"); at != std::wstring::npos)
        timeLine = done.text.substr(at, done.text.find(L'\n', at) - at);
    const auto expand = [&](std::wstring text) {
        // Starts again from the beginning after each replacement, which ends as long as the
        // folder's path does not contain {work} itself. Both marks are 6 characters long.
        for (std::size_t at; (at = text.find(L"{work}")) != std::wstring::npos;)
            text.replace(at, 6, ToWide(work));
        if (const std::size_t at = text.find(L"{time}"); at != std::wstring::npos)
            text.replace(at, 6, timeLine);
        return text;
    };
    EXPECT_EQ(done.text, expand(GetParam().expected));
    EXPECT_EQ(done.details, expand(GetParam().details));
}

/// Why a file stayed when a file lies where its size folder (named as the cases name it) belongs: the system's words
/// name that folder.
std::wstring SizeFolderFailed(const std::wstring& sizeFolder = L"{work}/640_360") {
    // The reason is asked of the system instead of written out, so the cases hold for whatever
    // wording it gives. EEXIST is what making a folder reports when a file already has the name.
    return L"无法创建所需的文件夹\n系统报告：" + sizeFolder + L": " + SystemErrorText(EEXIST);
}
// Has to stand before the table, which copies it while being initialised: within one source file
// such objects are set up in the order they are defined.
const std::wstring kSizeFolderFailed = SizeFolderFailed();

// Caption and warning go with the outcome: no warning when all went well or there was nothing to
// move, a warning when paths or logs are missing or a move failed, with a caption of its own when
// some files moved and others did not.
const FinalMessageCase kFinalMessages[] = {
    {"Sorted",
     [](SortingRun& run) {
         CopyTestMedia("video_640x360.mp4", run.work / "a.mp4");
         // Already in the folder its size asks for, so it is counted as in place and not moved;
         // a.mp4 is the one move.
         CopyTestMedia("video_128x96.mpg", run.work / "128_96" / "b.mpg");
         run.host.folders = ToWide(run.work);
         run.host.answers = {true};
     },
     L"終わり！", false, L"{time}\n文件整理到目录中啦！\n1个文件已在其尺寸文件夹中。", L""},
    {"NothingToSort",
     [](SortingRun& run) {
         run.host.folders = ToWide(run.work);
         run.host.answers = {true};
     },
     L"什么也没做", false, L"没有需要移动的文件。\n{time}", L""},
    {"NoGivenPathExists",
     [](SortingRun& run) {
         run.host.folders = ToWide(run.work / "missing") + L"|";
         // The message names the missing file before the missing folder, in the order in which the
         // passes would have run.
         run.host.files = ToWide(run.work / "gone.mp4");
     },
     L"什么也没做", true, L"给出的路径都不存在，什么也没做：\n{work}/gone.mp4\n{work}/missing", L""},
    {"RestoreWithoutLog",
     [](SortingRun& run) {
         // The text goes by reason and not by the order of the field: the missing folder is named
         // before the one without a log, although it is given second.
         run.host.folders = ToWide(run.work) + L"|" + ToWide(run.work / "missing");
         run.host.restoreChecked = true;
     },
     L"什么也没做", true, L"没有移动任何文件。\n{time}\n文件夹不存在：{work}/missing\n没有可恢复的移动日志：{work}",
     L""},
    {"Restore",
     [](SortingRun& run) {
         SortTwoVideos(run);
         run.host.restoreChecked = true;
     },
     L"終わり！", false, L"{time}\n2个文件已放回原处。", L""},
    {"RestoreWithAPlaceTaken",
     [](SortingRun& run) {
         SortTwoVideos(run);
         // Put at b.mkv's old place after the sorting moved it away. The restore does not
         // overwrite it: the sorted video stays in 320_240, and a.mp4 still goes back.
         WriteFile(run.work / "folder" / "deep" / "b.mkv", "came back meanwhile");
         run.host.restoreChecked = true;
     },
     L"完成，但有问题", true,
     L"1个文件已放回原处，但有的事没有做成。\n{time}\n1个文件无法移动：\n{work}/folder/320_240/"
     L"b.mkv\n原来的位置已被占用",
     L"{work}/folder/320_240/b.mkv\n原来的位置已被占用"},
    {"SizeFolderCannotBeMade",
     [](SortingRun& run) {
         SizeFolderTaken(run.work, {"a.mp4"});
         run.host.folders = ToWide(run.work);
         run.host.answers = {true};
     },
     L"什么也没做", true,
     L"没有移动任何文件。\n{time}\n1个文件无法移动：\n{work}/a.mp4\n" + kSizeFolderFailed +
         L"\n有1个文件读不出画面尺寸，留在原处。",
     L"{work}/a.mp4\n" + kSizeFolderFailed},
    {"EveryFailureInTheDetails",
     [](SortingRun& run) {
         // Four failures, one more than the message spells out: it lists three and says that 1 is
         // left, while the details hold all four, parted by blank lines.
         SizeFolderTaken(run.work, {"a.mp4", "b.mp4", "c.mp4", "d.mp4"});
         run.host.folders = ToWide(run.work);
         run.host.answers = {true};
     },
     L"什么也没做", true,
     L"没有移动任何文件。\n{time}\n4个文件无法移动：\n{work}/a.mp4\n" + kSizeFolderFailed + L"\n{work}/b.mp4\n" +
         kSizeFolderFailed + L"\n{work}/c.mp4\n" + kSizeFolderFailed +
         L"\n还有1个，详细信息中列出了每一个。\n有1个文件读不出画面尺寸，留在原处。",
     L"{work}/a.mp4\n" + kSizeFolderFailed + L"\n\n{work}/b.mp4\n" + kSizeFolderFailed + L"\n\n{work}/c.mp4\n" +
         kSizeFolderFailed + L"\n\n{work}/d.mp4\n" + kSizeFolderFailed},
    {"SomeMovedSomeFailed",
     [](SortingRun& run) {
         CopyTestMedia("video_320x240.mkv", run.work / "ok" / "a.mkv");
         SizeFolderTaken(run.work / "bad", {"b.mp4"});
         // The first folder has a move and the second none, so the closing hint on how to undo
         // names ok alone.
         run.host.folders = ToWide(run.work / "ok") + L"|" + ToWide(run.work / "bad");
         run.host.answers = {true};
     },
     L"完成，但有问题", true,
     L"1个文件已移动，但有的事没有做成。\n{time}\n1个文件无法移动：\n{work}/bad/b.mp4\n" +
         SizeFolderFailed(L"{work}/bad/640_360") +
         L"\n有1个文件读不出画面尺寸，留在原处。\n撤销这些移动：在文件夹栏填入 {work}/ok，勾选“根据log恢复”，按确定。",
     L"{work}/bad/b.mp4\n" + SizeFolderFailed(L"{work}/bad/640_360")},
};

// The name of the case becomes part of the test's name, so names must be unique and made of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, FinalMessage, ::testing::ValuesIn(kFinalMessages),
                         [](const auto& test) { return std::string(test.param.name); });

// A file of the record that is in the way is named itself, not the move log beside it.
TEST_F(SortingRun, AJournalThatIsAFolderIsNamedInTheDetails) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    // A folder where the journal file belongs keeps the record from being opened, and without a
    // record a.mp4 is not moved.
    fs::create_directories(work / "merrowin" / "journal.log");
    host.folders = ToWide(work);
    host.answers = {true};
    Run();

    ASSERT_FALSE(host.messages.empty());
    const std::wstring journal = ToWide(work / "merrowin" / "journal.log");
    // The blank line before the path and the line break after it ask for an entry of its own,
    // following another one, with the reason below.
    EXPECT_NE(host.messages.back().details.find(L"\n\n" + journal + L"\n"), std::wstring::npos)
        << host.messages.back().details;
    EXPECT_EQ(host.messages.back().details.find(ToWide(work / "merrowin" / "log.log")), std::wstring::npos);
    EXPECT_TRUE(fs::exists(work / "a.mp4"));
}

TEST_F(SortingRun, NoGivenPathExistingAsksNothingAndWritesNothing) {
    host.folders = ToWide(work / "missing");
    // A Yes is at hand, so a question asked by mistake would show among the messages instead of
    // quietly ending the run.
    host.answers = {true};
    Run();

    EXPECT_EQ(Kinds(), std::vector<std::wstring>{L"information"});
    EXPECT_EQ(host.progressObjects, 0);
    EXPECT_TRUE(fs::is_empty(app));
    EXPECT_TRUE(HistoryLines().empty());
}

TEST_F(SortingRun, TheFinalMessageOfAStoppedRunSaysWhatWasLeft) {
    CopyTestMedia("video_640x360.mp4", work / "files" / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / "files" / "b.mkv");
    CopyTestMedia("video_128x96.mpg", work / "folder" / "c.mpg");
    host.files = ToWide(work / "files" / "a.mp4") + L"|" + ToWide(work / "files" / "b.mkv");
    // The doubled separator gives an empty piece between the two folders; the list of folders not
    // handled leaves it out.
    host.folders = ToWide(work / "folder") + L"||" + ToWide(work / "missing");
    host.restoreChecked = true; // no question: the stop comes first
    // Set before the call, so the run finds the stop before its first file: 0 files moved.
    std::atomic<bool> stop{true};
    OnOkButton(host, settings, files, library, &stop);

    ASSERT_EQ(Kinds(), std::vector<std::wstring>{L"information"});
    EXPECT_EQ(host.messages[0].caption, L"已停止");
    EXPECT_TRUE(host.messages[0].warning);
    const std::wstring& text = host.messages[0].text;
    EXPECT_TRUE(text.starts_with(L"运行已停止，0个文件已移动。\n耗时:")) << FromWide(text);
    // The files are summed up in a number and the folders named one by one, the missing one in the
    // same words as the one that exists.
    EXPECT_TRUE(text.ends_with(L"\n2个文件未处理，留在原处。\n未处理的文件夹：" + ToWide(work / "folder") +
                               L"\n未处理的文件夹：" + ToWide(work / "missing")))
        << FromWide(text);
    EXPECT_TRUE(fs::exists(work / "files" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "folder" / "c.mpg"));
}

TEST_F(SortingRun, AStopAskedForWhileTheFilesAreCountedEndsTheRunBeforeTheWarning) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    host.folders = ToWide(work);
    host.answers = {true};
    // The box for restoring is not ticked here, so the files are counted for the question first,
    // and the stop is met there.
    std::atomic<bool> stop{true};
    OnOkButton(host, settings, files, library, &stop);

    // Nothing had begun, so the run ends without a word, unlike the stopped run above, which
    // reports what was left.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.progressObjects, 0);
    EXPECT_TRUE(fs::exists(work / "a.mp4"));
    EXPECT_TRUE(fs::is_empty(app));
}

} // namespace
