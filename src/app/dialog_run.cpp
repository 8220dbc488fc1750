#include "app/dialog_run.h"

#include "app/run_texts.h"
#include "media/media_info.h"
#include "pass/folder_name.h"
#include "pass/progress_interface.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "record/move_record.h"
#include "run/common_parent.h"
#include "run/file_discovery.h"
#include "run/intake.h"
#include "run/run.h"
#include "run/run_history.h"
#include "settings/sort_settings.h"
#include "util/encoding.h"
#include "util/file_path.h"
#include "util/path.h"
#include "util/strings.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

/// Past this many, the folders of one kind are counted rather than named.
constexpr std::size_t kFoldersNamed = 10;

/// A run text with its blanks filled: %n with count, %1 and %2 with texts (which are not searched for blanks).
std::wstring Fill(const char* text, std::uint64_t count = 0, const std::wstring& first = {},
                  const std::wstring& second = {}) {
    const std::wstring source = Utf8ToWide(text);
    std::wstring filled;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const wchar_t blank = i + 1 < source.size() && source[i] == L'%' ? source[i + 1] : L'\0';
        if (blank == L'n' || blank == L'1' || blank == L'2') {
            filled += blank == L'n' ? std::to_wstring(count) : blank == L'1' ? first : second;
            ++i;
        } else {
            filled += source[i];
        }
    }
    return filled;
}

std::wstring Fill(const char* text, const std::wstring& first) {
    return Fill(text, 0, first);
}

/// The single files a run takes: those that are readable files, in order, duplicates kept.
std::vector<std::wstring> AcceptedFiles(CFileOperations& disk, const std::vector<std::wstring>& files) {
    std::vector<std::wstring> accepted;
    std::copy_if(files.begin(), files.end(), std::back_inserter(accepted),
                 [&](const std::wstring& file) { return disk.IsReadableFile(SystemForm(file)); });
    return accepted;
}

/// How many files below folder a sorting pass would look at; none when it is no folder.
std::uint64_t FilesToSort(CFileOperations& disk, const std::wstring& folder, const std::vector<std::wstring>& suffixes,
                          const DiscoveryOptions& discovery) {
    std::string root;
    return ResolveFolder(folder, root) == 0 ? FilesToSort(disk, root, suffixes, discovery).size() : 0;
}

/// The warning, then what the run would move: the single files and where they go, each folder with the number of
/// files found in it, and a plain word when a folder is the home folder or the top of a file system.
std::wstring WarningText(const RunRequest& request) {
    CDiskOperations disk;
    std::vector<std::wstring> lines;
    if (const std::vector<std::wstring> accepted = AcceptedFiles(disk, request.files); !accepted.empty())
        lines.push_back(Fill(kRunSingleFiles, accepted.size(), CommonParentFolder(accepted)));
    std::size_t named = 0;
    std::uint64_t unnamed = 0;
    for (const std::wstring& folder : request.folders) {
        if (folder.empty())
            continue;
        if (named == kFoldersNamed) {
            ++unnamed;
            continue;
        }
        ++named;
        if (!disk.Exists(SystemForm(folder))) {
            lines.push_back(Fill(kRunFolderMissing, folder));
            continue;
        }
        lines.push_back(Fill(kRunFolderFound, FilesToSort(disk, folder, request.suffixes, request.discovery), folder));
        if (IsHomeFolder(folder))
            lines.push_back(Fill(kRunHomeFolder, folder));
        if (IsFileSystemRoot(folder))
            lines.push_back(Fill(kRunFileSystemRoot, folder));
    }
    if (unnamed != 0)
        lines.push_back(Fill(kRunMoreFolders, unnamed));

    std::wstring text = kWarningText;
    if (!lines.empty())
        text += L"\n\n" + Fill(kRunWillSort);
    for (const std::wstring& line : lines)
        text += L'\n' + line;
    return text;
}

/// One line per folder (text filled with it), the folders past kFoldersNamed counted on one more line.
void AddFolderLines(std::vector<std::wstring>& lines, const char* text, const std::vector<std::wstring>& folders) {
    for (std::size_t i = 0; i < folders.size() && i < kFoldersNamed; ++i)
        lines.push_back(Fill(text, folders[i]));
    if (folders.size() > kFoldersNamed)
        lines.push_back(Fill(kRunMoreFolders, folders.size() - kFoldersNamed));
}

/// Why a file with this outcome was not moved; null for the outcomes that are no failure.
const char* NotMovedReason(Outcome outcome) {
    switch (outcome) {
    case Outcome::UnloggableName:
        return kRunReasonUnloggableName;
    case Outcome::Link:
        return kRunReasonLink;
    case Outcome::NotRegular:
        return kRunReasonNotRegular;
    case Outcome::NoCommonFolder:
        return kRunReasonNoCommonFolder;
    case Outcome::LibraryMissing:
        return kRunReasonLibraryMissing;
    case Outcome::FolderFailed:
        return kRunReasonFolderFailed;
    case Outcome::MoveFailed:
        return kRunReasonMoveFailed;
    case Outcome::NotRecorded:
        return kRunReasonNotRecorded;
    case Outcome::PlaceTaken:
        return kRunReasonPlaceTaken;
    case Outcome::Missing:
        return kRunReasonMissing;
    case Outcome::Refused:
        return kRunReasonRefused;
    default:
        return nullptr;
    }
}

/// The files that could not be moved (sorted or put back): how many, the first of them and why.
void AddNotMovedLines(std::vector<std::wstring>& lines, const RunResult& result) {
    std::uint64_t count = 0;
    const FileOutcome* first = nullptr;
    for (const PassResult& pass : result.passes) {
        for (const FileOutcome& file : pass.files) {
            if (NotMovedReason(file.outcome) == nullptr)
                continue;
            ++count;
            if (first == nullptr)
                first = &file;
        }
    }
    if (count == 0)
        return;
    lines.push_back(Fill(kRunNotMoved, count));
    lines.push_back(Utf8ToWide(EscapeInvalidUtf8(first->from)));
    lines.push_back(Fill(NotMovedReason(first->outcome)));
    if (first->error != 0)
        lines.push_back(Fill(kRunSystemSays, SystemErrorText(first->error)));
}

/// The final message: the time taken, then what the run did, from its result.
std::wstring FinalMessage(const RunResult& result, const std::wstring& timeText) {
    std::vector<std::wstring> lines;
    if (result.Count(Outcome::Moved) != 0)
        lines.push_back(Fill(kRunSorted));
    if (const std::uint64_t restored = result.Count(Outcome::Restored); restored != 0)
        lines.push_back(Fill(kRunRestored, restored));
    AddFolderLines(lines, kRunNoSuchFolder, result.missingFolders);
    AddFolderLines(lines, kRunNoLog, result.foldersWithoutLog);
    for (const PassResult& pass : result.passes) {
        if (!pass.writtenFor.empty())
            lines.push_back(Fill(kRunWrittenFor, 0, Utf8ToWide(EscapeInvalidUtf8(pass.root)),
                                 Utf8ToWide(EscapeInvalidUtf8(pass.writtenFor))));
    }
    if (result.stopped) {
        const std::uint64_t notHandled = result.Count(Outcome::Stopped);
        lines.push_back(notHandled != 0 ? Fill(kRunStopped, notHandled) : Fill(kRunStoppedAtOnce));
        AddFolderLines(lines, kRunNotReached, result.foldersNotReached);
    }
    AddNotMovedLines(lines, result);
    if (lines.empty())
        lines.push_back(Fill(kRunNothingMoved));
    if (const std::uint64_t inPlace = result.Count(Outcome::InPlace); inPlace != 0)
        lines.push_back(Fill(kRunInPlace, inPlace));
    // A file that could not be read has no size either: the count is of both.
    if (const std::uint64_t noSize = result.Count(Outcome::NoVideoSize) + result.Count(Outcome::Unreadable);
        noSize != 0)
        lines.push_back(Fill(kRunNoVideoSize, noSize));

    std::wstring text = L"耗时:" + timeText;
    for (const std::wstring& line : lines)
        text += L'\n' + line;
    return text;
}

bool StopAsked(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load();
}

/// True when the record of one of folders keeps more than one run.
bool SomeRecordKeepsRuns(CFileOperations& disk, const std::vector<std::wstring>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::wstring& folder) {
        std::string root;
        std::vector<RecordRun> runs;
        return !folder.empty() && ResolveFolder(folder, root) == 0 && RecordedRuns(disk, root, runs) == 0 &&
               runs.size() > 1;
    });
}

} // namespace

const wchar_t* const kWarningCaption = L"提示";
const wchar_t* const kWarningText = L"1.本程序具有一定的危险性，请务必小心操作。\n"
                                    L"2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！\n"
                                    L"3.万一操作错误，请使用本程序自带的恢复功能！\n\n是否继续？";

RunRequest RequestFromFields(const std::wstring& fileText, const std::wstring& folderText, bool restore,
                             const std::vector<std::wstring>& suffixes) {
    return RunRequest{SplitString(fileText, L"|"), SplitString(folderText, L"|"), restore, suffixes};
}

std::wstring RecordErrorText(int error) {
    if (error == EWOULDBLOCK)
        return Fill(kRunRecordBusy);
    if (error == EFBIG)
        return Fill(kRunRecordTooLarge);
    if (error == ELOOP)
        return Fill(kRunRecordLink);
    return SystemErrorText(error);
}

void OnOkButton(CDialogHost& host, SortSettings& settings, const RunFiles& files, CMediaInfoLibrary& library,
                const std::atomic<bool>* stop, const CMoveGate* gate) {
    std::wstring folderText = host.FieldText(PathField::Folders);
    const std::wstring fileText = host.FieldText(PathField::Files);

    if (folderText.empty() && fileText.empty()) {
        folderText = host.PickFolder(Fill(kRunPickerTitle));
        if (folderText.empty()) {
            host.Focus();
            return;
        }
        host.SetFieldText(PathField::Folders, folderText);
    }

    // Before the question on purpose: a declined run still changes what is remembered in memory.
    if (settings.rememberPaths) {
        settings.folders = {folderText};
        settings.files = {fileText};
    }

    const bool restoreRun = host.RestoreChecked();
    RunRequest request = RequestFromFields(fileText, folderText, restoreRun, settings.suffixes);
    request.discovery = DiscoveryFrom(settings);
    request.sorting = SortingFrom(settings);
    // A template that would put size folders outside the folder is refused before anything moves.
    if ((!restoreRun || !fileText.empty()) && CheckFolderName(settings.folderName) != FolderNameProblem::None) {
        host.ShowInformation(Fill(kRunBadFolderName, settings.folderName), Fill(kRunHint));
        host.Focus();
        return;
    }
    if (!restoreRun) {
        // Finding the files to name their number takes a while in a large folder; a stop asked for meanwhile
        // ends the run before it asks.
        const std::wstring warning = WarningText(request);
        if (StopAsked(stop) || !host.AskYesNo(warning, kWarningCaption)) {
            host.Focus();
            return;
        }
    }

    CDiskOperations disk;
    // A record of several runs offers the undo of the last one alone; with one run the two are the same.
    if (restoreRun && SomeRecordKeepsRuns(disk, request.folders)) {
        std::wstring question;
        for (const char* line : kRunRestoreLastLines)
            question += (question.empty() ? L"" : L"\n") + Fill(line);
        if (StopAsked(stop)) {
            host.Focus();
            return;
        }
        request.lastRun = host.AskYesNo(question, Fill(kRunHint));
    }

    const std::int64_t start = MillisecondClock();
    std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
    // Four threads unless the settings file names another count.
    const int workers = settings.workers > 0 ? settings.workers : 4;
    const RunResult result =
        ExecuteRun(request, RunContext{host, disk, library, progress.get(), workers, stop, false, gate});

    const auto elapsed = static_cast<std::int32_t>(MillisecondClock() - start);
    const std::wstring timeText = TimeTakenText(elapsed);
    const std::wstring historyFolder = files.historyFolder.empty() ? ExecutableFolder() : files.historyFolder;
    if (!AppendRunHistory(timeText, result.lastRoot, host, historyFolder))
        return;
    SaveSettings(files.settingsFile.empty() ? SettingsFilePath() : files.settingsFile, settings);
    progress.reset();
    host.ShowInformation(FinalMessage(result, timeText), Fill(kRunDoneCaption));
    host.Focus();
}
