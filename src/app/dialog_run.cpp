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
#include "run/worker_policy.h"
#include "settings/sort_settings.h"
#include "util/encoding.h"
#include "util/file_path.h"
#include "util/path.h"
#include "util/strings.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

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

/// The warning, then what the run would move: the single files and where they go, each folder with the number of
/// files its walk found (found, one entry per folder of the request), and a plain word when a folder is the home
/// folder or the top of a file system.
std::wstring WarningText(const RunRequest& request, const std::vector<FolderFiles>& found) {
    CDiskOperations disk;
    std::vector<std::wstring> lines;
    if (const std::vector<std::wstring> accepted = AcceptedFiles(disk, request.files); !accepted.empty())
        lines.push_back(Fill(kRunSingleFiles, accepted.size(), CommonParentFolder(accepted)));
    std::size_t named = 0;
    std::uint64_t unnamed = 0;
    for (std::size_t index = 0; index < request.folders.size(); ++index) {
        const std::wstring& folder = request.folders[index];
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
        const std::uint64_t count = index < found.size() ? found[index].files.size() : 0;
        lines.push_back(Fill(kRunFolderFound, count, folder));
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

    // What was chosen once in the options and is easily forgotten: every choice that is not the default.
    std::vector<std::wstring> choices;
    if (request.sorting.folderName != kDefaultFolderName)
        choices.push_back(Fill(kRunChoiceFolderName, request.sorting.folderName));
    if (!request.discovery.exclude.empty())
        choices.push_back(Fill(kRunChoiceExclude, JoinList(request.discovery.exclude)));
    if (request.discovery.hidden)
        choices.push_back(Fill(kRunChoiceHidden));
    if (request.discovery.maxDepth >= 0)
        choices.push_back(Fill(kRunChoiceDepth, static_cast<std::uint64_t>(request.discovery.maxDepth)));
    if (request.sorting.measure.displayed)
        choices.push_back(Fill(kRunChoiceDisplayed));
    if (request.sorting.measure.mainStream)
        choices.push_back(Fill(kRunChoiceMainStream));
    if (!choices.empty())
        text += L"\n\n" + Fill(kRunChoicesHead);
    for (const std::wstring& line : choices)
        text += L'\n' + line;
    return text;
}

/// True when not one of the files and folders of the request is there: such a run has nothing to ask about.
bool NothingGivenExists(const RunRequest& request) {
    CDiskOperations disk;
    if (!AcceptedFiles(disk, request.files).empty())
        return false;
    return std::none_of(request.folders.begin(), request.folders.end(),
                        [&](const std::wstring& folder) { return !folder.empty() && disk.Exists(SystemForm(folder)); });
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

/// Past this many, the files that could not be moved are counted in the message and listed only in its details.
constexpr std::size_t kFailuresNamed = 3;

/// A path of a pass as text to show.
std::wstring Shown(const std::string& path) {
    return Utf8ToWide(EscapeInvalidUtf8(path));
}

/// One thing that went wrong: the file or folder it concerns, why, and the system's own words when it has them.
void AddFailure(std::vector<std::wstring>& lines, const std::string& path, const std::wstring& reason,
                const FileError& error) {
    lines.push_back(Shown(path));
    lines.push_back(reason);
    if (error)
        lines.push_back(Fill(kRunSystemSays, SystemErrorText(error, path)));
}

/// The final message of a run and how it is shown.
struct RunEnd {
    std::wstring text;
    std::wstring caption;
    bool warning = false;
    std::wstring details;
};

/// The final message: what became of the run in its caption and first line (unless everything asked was done, when
/// the time taken comes first), then the time taken and what happened, every failure in the details, and how the
/// moves are undone.
RunEnd FinalMessage(const RunResult& result, const std::wstring& timeText) {
    const std::uint64_t moved = result.Count(Outcome::Moved);
    const std::uint64_t restored = result.Count(Outcome::Restored);

    // Every file that could not be moved, every record that could not be written and every folder that could not be
    // listed, in the details; the first files also in the message itself.
    std::vector<std::wstring> details;
    std::vector<std::wstring> named;
    std::uint64_t failedFiles = 0;
    bool trouble = !result.missingFolders.empty() || !result.foldersWithoutLog.empty();
    for (const PassResult& pass : result.passes) {
        for (const FileOutcome& file : pass.files) {
            const char* reason = NotMovedReason(file.outcome);
            if (reason == nullptr)
                continue;
            if (!details.empty())
                details.emplace_back();
            AddFailure(details, file.from, Fill(reason), file.error);
            if (++failedFiles <= kFailuresNamed)
                AddFailure(named, file.from, Fill(reason), file.error);
        }
        if (pass.recordError) {
            if (!details.empty())
                details.emplace_back();
            // Named by the file of the record it concerns: the journal, say, rather than the log.
            AddFailure(details, pass.recordError.path.empty() ? pass.root : pass.recordError.path,
                       RecordErrorText(pass.recordError.code), {});
            trouble = true;
        }
        for (const FileError& folder : pass.unlistedFolders) {
            if (!details.empty())
                details.emplace_back();
            AddFailure(details, folder.path, Fill(kRunUnlisted), folder);
            trouble = true;
        }
    }
    trouble = trouble || failedFiles != 0;
    const std::uint64_t done = moved + restored;
    // Everything asked was done: the message as it always was, the time taken first.
    const bool clean = !result.stopped && !trouble && done != 0;

    std::vector<std::wstring> lines;
    if (clean && moved != 0)
        lines.push_back(Fill(kRunSorted));
    if (clean && restored != 0)
        lines.push_back(Fill(kRunRestored, restored));
    AddFolderLines(lines, kRunNoSuchFolder, result.missingFolders);
    AddFolderLines(lines, kRunNoLog, result.foldersWithoutLog);
    for (const PassResult& pass : result.passes) {
        if (!pass.writtenFor.empty())
            lines.push_back(Fill(kRunWrittenFor, 0, Utf8ToWide(EscapeInvalidUtf8(pass.root)),
                                 Utf8ToWide(EscapeInvalidUtf8(pass.writtenFor))));
    }
    if (result.stopped) {
        if (const std::uint64_t notHandled = result.Count(Outcome::Stopped); notHandled != 0)
            lines.push_back(Fill(kRunStopped, notHandled));
        AddFolderLines(lines, kRunNotReached, result.foldersNotReached);
    }
    if (failedFiles != 0) {
        lines.push_back(Fill(kRunNotMoved, failedFiles));
        lines.insert(lines.end(), named.begin(), named.end());
        if (failedFiles > kFailuresNamed)
            lines.push_back(Fill(kRunMoreNotMoved, failedFiles - kFailuresNamed));
    }
    if (const std::uint64_t inPlace = result.Count(Outcome::InPlace); inPlace != 0)
        lines.push_back(Fill(kRunInPlace, inPlace));
    // A file that could not be read has no size either: the count is of both.
    if (const std::uint64_t noSize = result.Count(Outcome::NoVideoSize) + result.Count(Outcome::Unreadable);
        noSize != 0)
        lines.push_back(Fill(kRunNoVideoSize, noSize));
    // After a stop or a failure, how to take back what was done: a restore of the folders that hold the logs.
    std::wstring undoFolders;
    for (const PassResult& pass : result.passes) {
        const bool movedHere = std::any_of(pass.files.begin(), pass.files.end(),
                                           [](const FileOutcome& file) { return file.outcome == Outcome::Moved; });
        if (pass.kind == PassKind::Sorting && movedHere)
            undoFolders += (undoFolders.empty() ? L"" : L"|") + Shown(pass.root);
    }
    RunEnd end;
    end.warning = result.stopped || trouble;
    if (end.warning && !undoFolders.empty())
        lines.push_back(Fill(kRunUndo, undoFolders));

    const std::wstring timeLine = L"耗时:" + timeText;
    const bool putBack = restored != 0 && moved == 0;
    std::wstring head;
    if (result.stopped) {
        end.caption = Fill(kRunStoppedCaption);
        head = Fill(putBack ? kRunStoppedRestored : kRunStoppedMoved, done);
    } else if (done == 0) {
        end.caption = Fill(kRunNothingCaption);
        head = Fill(trouble ? kRunNothingDone : kRunNothingMoved);
    } else if (trouble) {
        end.caption = Fill(kRunTroubleCaption);
        head = Fill(putBack ? kRunTroubleRestored : kRunTroubleMoved, done);
    } else {
        end.caption = Fill(kRunDoneCaption);
    }
    end.text = head.empty() ? timeLine : head + L'\n' + timeLine;
    for (const std::wstring& line : lines)
        end.text += L'\n' + line;
    for (const std::wstring& line : details)
        end.details += (end.details.empty() ? L"" : L"\n") + line;
    return end;
}

bool StopAsked(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load();
}

/// True when the record of one of folders keeps more than one run.
bool SomeRecordKeepsRuns(CFileOperations& disk, const std::vector<std::wstring>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::wstring& folder) {
        std::string root;
        std::vector<RecordRun> runs;
        return !folder.empty() && !ResolveFolder(folder, root) && !RecordedRuns(disk, root, runs) && runs.size() > 1;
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
    if (error == EILSEQ)
        return Fill(kRunRecordUnloggable);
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
    if (NothingGivenExists(request)) {
        std::wstring text = Fill(kRunNoPathExists);
        std::size_t shown = 0;
        for (const auto* list : {&request.files, &request.folders}) {
            for (const std::wstring& path : *list) {
                if (!path.empty() && shown++ < kFoldersNamed)
                    text += L'\n' + path;
            }
        }
        host.ShowRunEnd(text, Fill(kRunNothingCaption), true, {});
        host.Focus();
        return;
    }
    CDiskOperations disk;
    // Each folder is walked once: the question names the number of files found, and the run sorts them.
    std::vector<FolderFiles> found;
    if (!restoreRun) {
        // Finding the files to name their number takes a while in a large folder; a stop asked for meanwhile
        // ends the run before it asks.
        found = FindRunFiles(disk, request);
        const std::wstring warning = WarningText(request, found);
        if (StopAsked(stop) || !host.AskYesNo(warning, kWarningCaption)) {
            host.Focus();
            return;
        }
    }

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
    host.DescribeRun(restoreRun, !AcceptedFiles(disk, request.files).empty());
    std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
    // The settings file's count, else each pass chooses from where its folder lies and what its files cost.
    const int workers = GivenWorkers(std::nullopt, settings.workers);
    const RunResult result = ExecuteRun(
        request, RunContext{host, disk, library, progress.get(), workers, stop, false, gate}, std::move(found));

    const auto elapsed = static_cast<std::int32_t>(MillisecondClock() - start);
    const std::wstring timeText = TimeTakenText(elapsed);
    const std::wstring historyFolder = files.historyFolder.empty() ? ExecutableFolder() : files.historyFolder;
    if (!AppendRunHistory(timeText, result.lastRoot, host, historyFolder))
        return;
    if (!files.keepSettingsFile)
        SaveSettings(files.settingsFile.empty() ? SettingsFilePath() : files.settingsFile, settings);
    progress.reset();
    const RunEnd end = FinalMessage(result, timeText);
    host.ShowRunEnd(end.text, end.caption, end.warning, end.details);
    host.Focus();
}
