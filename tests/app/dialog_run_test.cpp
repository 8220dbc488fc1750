#include "app/dialog_run.h"

#include "run/run.h"

#include "media/media_info.h"
#include "platform/disk_operations.h"

#include "record/move_log.h"
#include "settings/sort_settings.h"
#include "support/scripted_host.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::wstring kWarning = L"1.本程序具有一定的危险性，请务必小心操作。\n"
                              L"2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！\n"
                              L"3.万一操作错误，请使用本程序自带的恢复功能！\n\n是否继续？";

class SortingRun : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path app = temp.path() / "app";
    fs::path work = temp.path() / "work";
    RunFiles files{ToWide(app / "quadrel.ini"), ToWide(app)};
    ScriptedHost host;
    SortSettings settings;
    CMediaInfoLibrary library;
    CDiskOperations disk;

    void SetUp() override {
        fs::create_directories(app);
        fs::create_directories(work);
    }

    void Run() { OnOkButton(host, settings, files, library); }

    /// The history lines written by the runs, decoded.
    std::vector<std::wstring> HistoryLines() const {
        std::vector<std::wstring> lines;
        for (const auto& entry : fs::directory_iterator(app)) {
            if (entry.path().extension() != ".log")
                continue;
            std::string bytes = ReadFile(entry.path());
            for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
                lines.push_back(NarrowToWide(bytes.substr(start, end - start)));
        }
        return lines;
    }

    std::vector<std::wstring> Kinds() const {
        std::vector<std::wstring> kinds;
        for (const auto& message : host.messages)
            kinds.push_back(message.kind);
        return kinds;
    }
};

TEST_F(SortingRun, CancelledPickerChangesNothing) {
    Run();
    EXPECT_EQ(host.pickerTitles, std::vector<std::wstring>{L"请选择文件夹"});
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.focuses, 1);
    EXPECT_EQ(host.progressObjects, 0);
    EXPECT_TRUE(settings.folders.empty());
    EXPECT_TRUE(fs::is_empty(app));
}

TEST_F(SortingRun, DeclinedWarningStillReplacesRememberedPaths) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    host.folders = ToWide(work) + L"|/elsewhere";
    host.files = ToWide(work / "a.mp4");
    host.answers = {false};
    Run();

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, L"question");
    EXPECT_EQ(host.messages[0].text, kWarning);
    EXPECT_EQ(host.messages[0].caption, L"提示");
    EXPECT_EQ(settings.folders, std::vector<std::wstring>{host.folders});
    EXPECT_EQ(settings.files, std::vector<std::wstring>{host.files});
    EXPECT_TRUE(fs::exists(work / "a.mp4"));
    EXPECT_EQ(host.focuses, 1);
    EXPECT_EQ(host.progressObjects, 0);
    EXPECT_TRUE(fs::is_empty(app));
}

TEST_F(SortingRun, PickedFolderIsSortedAfterTheWarning) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / "sub" / "b.mkv");
    settings.rememberPaths = false;
    host.picks = {ToWide(work)};
    host.answers = {true};
    Run();

    EXPECT_EQ(host.folders, ToWide(work));
    EXPECT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"information"}));
    EXPECT_TRUE(fs::exists(work / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "320_240" / "b.mkv"));
    EXPECT_FALSE(fs::exists(work / "a.mp4"));
    const std::string log = ReadFile(FromWide(MoveLogPath(ToWide(work))));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    // Not remembered: the settings file is written with the lists as they were.
    EXPECT_EQ(ReadFile(app / "quadrel.ini"), "\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_REMPATH = false\r\n"
                                             "INI_PATH_DIRS = \r\nINI_PATH_FILES = \r\nINI_FILE_SUFFIXS = *\r\n");
}

TEST_F(SortingRun, SingleFilesThenFoldersEachInTheirOwnPass) {
    CopyTestMedia("video_640x360.mp4", work / "files" / "x" / "one.mp4");
    CopyTestMedia("video_176x144.avi", work / "files" / "y" / "two.avi");
    CopyTestMedia("video_352x288.mov", work / "first" / "c.mov");
    CopyTestMedia("video_128x96.mpg", work / "second" / "d.mpg");
    const std::wstring folderText = ToWide(work / "first") + L"|" + ToWide(work / "second");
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
    for (const char* folder : {"files", "first", "second"})
        EXPECT_TRUE(fs::exists(FromWide(MoveLogPath(ToWide(work / folder))))) << folder;

    EXPECT_EQ(host.flashes, 3);
    EXPECT_EQ(host.progressObjects, 1);
    EXPECT_EQ(host.progress->events(), (std::vector<std::string>{"start", "end", "start", "end", "start", "end"}));

    ASSERT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"information"}));
    const auto& done = host.messages[1];
    EXPECT_EQ(done.caption, L"終わり！");
    const std::wstring start = L"耗时:";
    const std::wstring end = L"\n文件整理到目录中啦！";
    ASSERT_TRUE(done.text.starts_with(start) && done.text.ends_with(end)) << FromWide(done.text);
    const std::wstring timeText = done.text.substr(start.size(), done.text.size() - start.size() - end.size());
    // A run of a few seconds.
    EXPECT_TRUE(timeText.starts_with(L"0分") && timeText.ends_with(L"秒")) << FromWide(timeText);
    EXPECT_EQ(done.liveProgress, 0);
    EXPECT_EQ(host.focuses, 1);

    auto lines = HistoryLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(timeText + L"\t\t")) << FromWide(lines[0]);
    EXPECT_TRUE(lines[0].ends_with(L"\t\t" + ToWide(work / "second"))) << FromWide(lines[0]);

    std::string ini = ReadFile(app / "quadrel.ini");
    EXPECT_NE(ini.find("INI_PATH_DIRS = " + FromWide(folderText).string() + "\r\n"), std::string::npos);
    EXPECT_NE(ini.find("INI_PATH_FILES = " + FromWide(fileText).string() + "\r\n"), std::string::npos);
}

TEST_F(SortingRun, MissingAndEmptyFolderPiecesOnlySetTheRoot) {
    CopyTestMedia("video_640x360.mp4", work / "a" / "v.mp4");
    host.folders = ToWide(work / "a") + L"|" + ToWide(work / "missing") + L"|";
    host.files = ToWide(work / "a") + L"|" + ToWide(work / "missing.mp4") + L"|";
    host.answers = {true};
    Run();

    EXPECT_TRUE(fs::exists(work / "a" / "640_360" / "v.mp4"));
    EXPECT_FALSE(fs::exists(work / "missing"));
    EXPECT_EQ(host.flashes, 1);
    EXPECT_EQ(host.progress->events(), (std::vector<std::string>{"start", "end"}));
    auto lines = HistoryLines();
    ASSERT_EQ(lines.size(), 1u);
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
    host.restoreChecked = true;
    host.files = ToWide(work / "single" / "c.avi");
    Run();

    EXPECT_EQ(Kinds(), std::vector<std::wstring>{L"information"});
    EXPECT_TRUE(fs::exists(work / "single" / "176_144" / "c.avi"));
    EXPECT_TRUE(fs::exists(work / "folder" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "folder" / "deep" / "b.mkv"));
    EXPECT_FALSE(fs::exists(FromWide(MoveLogPath(ToWide(work / "folder")))));
    EXPECT_EQ(HistoryLines().size(), 2u);
}

TEST_F(SortingRun, HistoryFailureSkipsTheRestOfTheEnding) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    files.historyFolder = ToWide(temp.path() / "no-such-folder");
    host.folders = ToWide(work);
    host.answers = {true};
    Run();

    EXPECT_TRUE(fs::exists(work / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(FromWide(MoveLogPath(ToWide(work)))));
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
    CopyTestMedia("video_320x240.mkv", work / "other" / "b.mkv");
    host.folders = ToWide(work) + L"|" + ToWide(work / "other");
    host.answers = {true};
    Run();

    EXPECT_TRUE(fs::exists(work / "a.mp4")) << "no move without its record";
    EXPECT_TRUE(fs::exists(work / "other" / "320_240" / "b.mkv")) << "the next folder is sorted";
    ASSERT_EQ(Kinds(), (std::vector<std::wstring>{L"question", L"file error", L"information"}));
    EXPECT_EQ(host.messages[1].caption, MoveLogPath(ToWide(work)));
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
    EXPECT_TRUE(host.messages[1].text.ends_with(L"\n文件整理到目录中啦！\n有2个文件留在原处。"))
        << FromWide(host.messages[1].text);
}

} // namespace
