/*
 * Carries out one run, from the text of the two path fields to the closing message. OnOkButton
 * gathers input and consent, RequestFromFields cuts the fields into paths, and ExecuteRun works
 * through them, adding each pass's result to one RunResult that later feeds the history line and
 * the message. FinishPass follows each recorded pass, so a log error is shown before the next
 * folder starts. The stop flag is shared with the passes and is read again between folders.
 */
#include "sort/sorting_run.h"

#include "host/run_host.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/system_error.h"
#include "progress/progress_interface.h"
#include "restore/restore_pass.h"
#include "settings/sort_settings.h"
#include "sort/common_parent.h"
#include "sort/file_discovery.h"
#include "sort/run_history.h"
#include "sort/sorting_pass.h"
#include "util/encoding.h"
#include "util/file_path.h"
#include "util/path.h"
#include "util/strings.h"

#include <cerrno>
#include <memory>

namespace {

const wchar_t* const kPickerTitle = L"请选择文件夹";
const wchar_t* const kDoneCaption = L"終わり！";
const wchar_t* const kDoneTextStart = L"耗时:";
const wchar_t* const kDoneTextEnd = L"\n文件整理到目录中啦！";
const wchar_t* const kLeftAloneStart = L"\n有";
const wchar_t* const kLeftAloneEnd = L"个文件留在原处。";

/// Flashes the window after a pass and reports a move log that could not be written.
void FinishPass(const PassResult& pass, const RunContext& context) {
    context.host.Flash();
    if (pass.recordError != 0)
        context.host.ShowFileError(RecordErrorText(pass.recordError), pass.recordPath);
}

// With three files left alone and the time 1分5秒 the text has three lines: 耗时:1分5秒, then
// 文件整理到目录中啦！, then 有3个文件留在原处。 With none left alone the third line is missing.
std::wstring FinalMessage(const RunResult& result, const std::wstring& timeText) {
    std::wstring text = kDoneTextStart + timeText + kDoneTextEnd;
    if (std::uint64_t leftAlone = result.LeftAloneCount(); leftAlone != 0)
        text += kLeftAloneStart + std::to_wstring(leftAlone) + kLeftAloneEnd;
    return text;
}

} // namespace

const wchar_t* const kWarningCaption = L"提示";
const wchar_t* const kWarningText = L"1.本程序具有一定的危险性，请务必小心操作。\n"
                                    L"2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！\n"
                                    L"3.万一操作错误，请使用本程序自带的恢复功能！\n\n是否继续？";

// An empty field does not give an empty list: SplitString returns one empty piece for it, so
// ExecuteRun has to cope with empty paths.
RunRequest RequestFromFields(const std::wstring& fileText, const std::wstring& folderText, bool restore,
                             const std::vector<std::wstring>& suffixes) {
    return RunRequest{SplitString(fileText, L"|"), SplitString(folderText, L"|"), restore, suffixes};
}

std::wstring RecordErrorText(int error) {
    // These three codes carry a meaning specific to the move log, which the system's general text
    // for them would not convey.
    if (error == EWOULDBLOCK)
        return L"another run is working on this folder; it was left alone";
    if (error == EFBIG)
        return L"the move log is larger than 1 GiB: it is no log this program wrote, and it was left alone";
    if (error == ELOOP)
        return L"the record's folder \"merrowin\" is a link; nothing was moved";
    return SystemErrorText(error);
}

RunResult ExecuteRun(const RunRequest& request, const RunContext& context) {
    RunResult result;
    const PassContext passContext{context.files, context.progress, context.threads, context.stop, context.waitForLock};
    // Reads the flag anew at each call, so a stop requested during a pass is seen before the next
    // folder.
    const auto stopped = [&] { return context.stop != nullptr && context.stop->load(); };

    std::vector<std::wstring> acceptedFiles;
    for (const std::wstring& file : request.files) {
        // Unreadable entries go before the common parent is computed, so a mistyped path cannot
        // shift the root of the whole pass.
        if (context.files.IsReadableFile(SystemForm(file)))
            acceptedFiles.push_back(file);
    }
    if (!acceptedFiles.empty()) {
        result.lastRoot = CommonParentFolder(acceptedFiles);
        CSortingPass pass(result.lastRoot, passContext, context.library);
        result.passes.push_back(pass.Run(acceptedFiles));
        FinishPass(result.passes.back(), context);
    }

    for (const std::wstring& folder : request.folders) {
        if (stopped())
            break;
        result.lastRoot = folder;
        if (request.restore) {
            CRestorePass pass(folder, passContext);
            PassResult restored = pass.Run();
            // A folder without a log was not restored at all: nothing to show for it.
            if (restored.recordPath.empty())
                continue;
            result.passes.push_back(std::move(restored));
            // The local result has been moved from by now, so it is read from the vector.
            FinishPass(result.passes.back(), context);
            continue;
        }
        if (folder.empty() || !context.files.Exists(SystemForm(folder)))
            continue;
        std::vector<std::wstring> found;
        InvalidNames invalid;
        FindFilesBySuffix(context.files, folder, found, request.suffixes, true, &invalid);
        // The folder's own record is no video, and must stay where it is.
        const std::wstring recordFolder = AppendSeparator(folder) + L"merrowin" + kSeparator;
        // The prefix ends in a separator, so for the folder /v the file /v/merrowin/a.mp4 is
        // dropped while /v/merrowin2/a.mp4 stays.
        std::erase_if(found, [&](const std::wstring& file) { return file.starts_with(recordFolder); });
        CSortingPass pass(folder, passContext, context.library);
        result.passes.push_back(pass.Run(found));
        // The pass is given only the found files, so what discovery noted about invalid names is
        // attached to its result afterwards.
        result.passes.back().invalidNames = invalid.files;
        FinishPass(result.passes.back(), context);
    }
    // A stop that arrives during the last pass also marks the run as stopped.
    result.stopped = stopped();
    return result;
}

void OnOkButton(CDialogHost& host, SortSettings& settings, const RunFiles& files, CMediaInfoLibrary& library,
                const std::atomic<bool>* stop) {
    std::wstring folderText = host.FieldText(PathField::Folders);
    const std::wstring fileText = host.FieldText(PathField::Files);

    if (folderText.empty() && fileText.empty()) {
        folderText = host.PickFolder(kPickerTitle);
        if (folderText.empty()) {
            host.Focus();
            return;
        }
        host.SetFieldText(PathField::Folders, folderText);
    }

    // Before the question on purpose: a declined run still changes what is remembered in memory.
    if (settings.rememberPaths) {
        // The whole field text is kept as one element, separators included, not the split list.
        settings.folders = {folderText};
        settings.files = {fileText};
    }

    const bool restoreRun = host.RestoreChecked();
    // Restoring skips the question.
    if (!restoreRun && !host.AskYesNo(kWarningText, kWarningCaption)) {
        host.Focus();
        return;
    }

    // Taken after the picker and the question, so the user's thinking time is not counted.
    const std::int64_t start = MillisecondClock();
    std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
    CDiskOperations disk;
    // waitForLock keeps its default of false, so a folder held by another run is passed by.
    const RunResult result = ExecuteRun(RequestFromFields(fileText, folderText, restoreRun, settings.suffixes),
                                        RunContext{host, disk, library, progress.get(), 4, stop});

    const auto elapsed = static_cast<std::int32_t>(MillisecondClock() - start);
    const std::wstring timeText = TimeTakenText(elapsed);
    const std::wstring historyFolder = files.historyFolder.empty() ? ExecutableFolder() : files.historyFolder;
    // When this returns false, the settings stay unsaved and no closing message appears.
    if (!AppendRunHistory(timeText, result.lastRoot, host, historyFolder))
        return;
    SaveSettings(files.settingsFile.empty() ? SettingsFilePath() : files.settingsFile, settings);
    // Destroys the progress object before the message is shown.
    progress.reset();
    host.ShowInformation(FinalMessage(result, timeText), kDoneCaption);
    host.Focus();
}

// Fractions are cut, not rounded, and minutes are not carried into hours: 125999 ms gives 2分5秒,
// and 3600000 ms gives 60分0秒.
std::wstring TimeTakenText(std::int32_t milliseconds) {
    const double seconds = milliseconds / 1000.0;
    const int minutes = static_cast<int>(seconds / 60.0);
    const int remainder = static_cast<int>(seconds) % 60;
    return std::to_wstring(minutes) + L"分" + std::to_wstring(remainder) + L"秒";
}
