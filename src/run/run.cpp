#include "run/run.h"

#include "pass/progress_interface.h"
#include "pass/restore_pass.h"
#include "pass/sorting_pass.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/system_error.h"
#include "run/common_parent.h"
#include "run/file_discovery.h"
#include "run/run_history.h"
#include "run/run_host.h"
#include "settings/sort_settings.h"
#include "util/encoding.h"
#include "util/file_path.h"
#include "util/path.h"
#include "util/strings.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>

namespace {

/// Flashes the window after a pass and reports a move record that could not be used.
void FinishPass(const PassResult& pass, const RunContext& context) {
    context.host.Flash();
    if (pass.recordError != 0)
        context.host.RecordFailed(pass.recordPath, pass.recordError);
}

} // namespace

RunResult ExecuteRun(const RunRequest& request, const RunContext& context) {
    RunResult result;
    const PassContext passContext{context.files, context.progress, context.threads, context.stop, context.waitForLock};
    const auto stopped = [&] { return context.stop != nullptr && context.stop->load(); };

    std::vector<std::wstring> acceptedFiles;
    for (const std::wstring& file : request.files) {
        if (context.files.IsReadableFile(SystemForm(file)))
            acceptedFiles.push_back(file);
    }
    if (!acceptedFiles.empty()) {
        result.lastRoot = CommonParentFolder(acceptedFiles);
        CSortingPass pass(result.lastRoot, passContext, context.library);
        result.passes.push_back(pass.Run(acceptedFiles));
        FinishPass(result.passes.back(), context);
    }

    for (auto next = request.folders.begin(); next != request.folders.end(); ++next) {
        const std::wstring& folder = *next;
        if (stopped()) {
            std::copy_if(next, request.folders.end(), std::back_inserter(result.foldersNotReached),
                         [](const std::wstring& notReached) { return !notReached.empty(); });
            break;
        }
        result.lastRoot = folder;
        if (request.restore) {
            CRestorePass pass(folder, passContext);
            PassResult restored = pass.Run();
            // A folder without a log was not restored at all: no pass to show, but the front ends say so.
            if (restored.recordPath.empty()) {
                if (!folder.empty())
                    (context.files.Exists(SystemForm(folder)) ? result.foldersWithoutLog : result.missingFolders)
                        .push_back(folder);
                continue;
            }
            result.passes.push_back(std::move(restored));
            FinishPass(result.passes.back(), context);
            continue;
        }
        if (folder.empty())
            continue;
        if (!context.files.Exists(SystemForm(folder))) {
            result.missingFolders.push_back(folder);
            continue;
        }
        std::vector<std::wstring> found;
        InvalidNames invalid;
        FindFilesBySuffix(context.files, folder, found, request.suffixes, true, &invalid);
        // The folder's own record is no video, and must stay where it is.
        const std::wstring recordFolder = AppendSeparator(folder) + L"merrowin" + kSeparator;
        std::erase_if(found, [&](const std::wstring& file) { return file.starts_with(recordFolder); });
        CSortingPass pass(folder, passContext, context.library);
        result.passes.push_back(pass.Run(found));
        result.passes.back().invalidNames = invalid.files;
        FinishPass(result.passes.back(), context);
    }
    result.stopped = stopped();
    return result;
}

std::wstring TimeTakenText(std::int32_t milliseconds) {
    const double seconds = milliseconds / 1000.0;
    const int minutes = static_cast<int>(seconds / 60.0);
    const int remainder = static_cast<int>(seconds) % 60;
    return std::to_wstring(minutes) + L"分" + std::to_wstring(remainder) + L"秒";
}
