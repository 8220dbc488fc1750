#include "app/dialog_run.h"

#include "media/media_info.h"
#include "pass/progress_interface.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/system_error.h"
#include "run/run.h"
#include "run/run_history.h"
#include "settings/sort_settings.h"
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

RunRequest RequestFromFields(const std::wstring& fileText, const std::wstring& folderText, bool restore,
                             const std::vector<std::wstring>& suffixes) {
    return RunRequest{SplitString(fileText, L"|"), SplitString(folderText, L"|"), restore, suffixes};
}

std::wstring RecordErrorText(int error) {
    if (error == EWOULDBLOCK)
        return L"another run is working on this folder; it was left alone";
    if (error == EFBIG)
        return L"the move log is larger than 1 GiB: it is no log this program wrote, and it was left alone";
    if (error == ELOOP)
        return L"the record's folder \"merrowin\" is a link; nothing was moved";
    return SystemErrorText(error);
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
        settings.folders = {folderText};
        settings.files = {fileText};
    }

    const bool restoreRun = host.RestoreChecked();
    if (!restoreRun && !host.AskYesNo(kWarningText, kWarningCaption)) {
        host.Focus();
        return;
    }

    const std::int64_t start = MillisecondClock();
    std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
    CDiskOperations disk;
    const RunResult result = ExecuteRun(RequestFromFields(fileText, folderText, restoreRun, settings.suffixes),
                                        RunContext{host, disk, library, progress.get(), 4, stop});

    const auto elapsed = static_cast<std::int32_t>(MillisecondClock() - start);
    const std::wstring timeText = TimeTakenText(elapsed);
    const std::wstring historyFolder = files.historyFolder.empty() ? ExecutableFolder() : files.historyFolder;
    if (!AppendRunHistory(timeText, result.lastRoot, host, historyFolder))
        return;
    SaveSettings(files.settingsFile.empty() ? SettingsFilePath() : files.settingsFile, settings);
    progress.reset();
    host.ShowInformation(FinalMessage(result, timeText), kDoneCaption);
    host.Focus();
}
