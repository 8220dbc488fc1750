#include "sort/sorting_run.h"

#include "host/run_host.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "progress/null_progress.h"
#include "progress/process_vector.h"
#include "progress/progress_interface.h"
#include "restore/move_log.h"
#include "restore/move_table.h"
#include "restore/restore_pass.h"
#include "settings/sort_settings.h"
#include "sort/common_parent.h"
#include "sort/file_discovery.h"
#include "sort/run_history.h"
#include "sort/sort_worker.h"
#include "util/path.h"
#include "util/strings.h"

#include <memory>

namespace {

constexpr int kThreadCount = 4;

const wchar_t* const kPickerTitle = L"请选择文件夹";
const wchar_t* const kWarningCaption = L"提示";
const wchar_t* const kWarningText = L"1.本程序具有一定的危险性，请务必小心操作。\n"
                                    L"2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！\n"
                                    L"3.万一操作错误，请使用本程序自带的恢复功能！\n\n是否继续？";
const wchar_t* const kDoneCaption = L"終わり！";
const wchar_t* const kDoneTextStart = L"耗时:";
const wchar_t* const kDoneTextEnd = L"\n文件整理到目录中啦！";

/// One pass over items with the sort worker, bracketed on the run's progress object.
void SortPass(const std::vector<std::wstring>& items, CProgressInterface* progress, CRunHost& host) {
    progress->StartProgress();
    ProcessVector(items, items, SortOneFile, progress, kThreadCount);
    progress->EndProgress();
    host.Flash();
    WriteMoveLog(currentRoot);
}

} // namespace

void OnOkButton(CRunHost& host, SortSettings& settings) {
    OnOkButton(host, settings, RunFiles{});
}

void OnOkButton(CRunHost& host, SortSettings& settings, const RunFiles& files) {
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
        settings.folders = {folderText};
        settings.files = {fileText};
    }

    const bool restoreRun = host.RestoreChecked();
    if (!restoreRun && !host.AskYesNo(kWarningText, kWarningCaption)) {
        host.Focus();
        return;
    }

    const std::int64_t start = MillisecondClock();

    std::vector<std::wstring> acceptedFiles;
    for (const std::wstring& piece : SplitString(fileText, L"|")) {
        if (PathFileExistsW(piece) && FileExists(piece))
            acceptedFiles.push_back(piece);
    }

    std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
    if (!progress)
        progress = std::make_unique<CNullProgress>();

    if (!acceptedFiles.empty()) {
        currentRoot = CommonParentFolder(acceptedFiles);
        MoveTable.clear();
        SortPass(acceptedFiles, progress.get(), host);
    }

    const std::vector<std::wstring> folderPieces = SplitString(folderText, L"|");
    if (restoreRun) {
        for (const std::wstring& piece : folderPieces)
            RestoreFolder(piece, progress.get(), host);
    } else {
        for (const std::wstring& piece : folderPieces) {
            currentRoot = piece;
            MoveTable.clear();
            if (!PathExists(currentRoot))
                continue;
            std::vector<std::wstring> found;
            FindFilesBySuffix(currentRoot, found, settings.suffixes, true);
            SortPass(found, progress.get(), host);
        }
    }

    const auto elapsed = static_cast<std::int32_t>(MillisecondClock() - start);
    const std::wstring timeText = TimeTakenText(elapsed);

    const std::wstring historyFolder = files.historyFolder.empty() ? ExecutableFolder() : files.historyFolder;
    if (!AppendRunHistory(timeText, currentRoot, host, historyFolder))
        return;
    if (host.SavesSettings())
        SaveSettings(files.settingsFile.empty() ? SettingsFilePath() : files.settingsFile, settings);
    progress.reset();
    host.ShowInformation(kDoneTextStart + timeText + kDoneTextEnd, kDoneCaption);
    host.Focus();
}

std::wstring TimeTakenText(std::int32_t milliseconds) {
    const double seconds = milliseconds / 1000.0;
    const int minutes = static_cast<int>(seconds / 60.0);
    const int remainder = static_cast<int>(seconds) % 60;
    return std::to_wstring(minutes) + L"分" + std::to_wstring(remainder) + L"秒";
}
