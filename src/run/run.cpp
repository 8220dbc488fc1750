#include "run/run.h"

#include "pass/progress_interface.h"
#include "pass/restore_pass.h"
#include "pass/sorting_pass.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/file_operations.h"
#include "platform/system_error.h"
#include "record/move_record.h"
#include "run/common_parent.h"
#include "run/file_discovery.h"
#include "run/intake.h"
#include "run/run_history.h"
#include "run/run_host.h"
#include "run/worker_policy.h"
#include "settings/sort_settings.h"
#include "util/encoding.h"
#include "util/file_path.h"
#include "util/path.h"
#include "util/strings.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_set>

namespace {

/// Flashes the window after a pass and reports a move record that could not be used.
void FinishPass(const PassResult& pass, const RunContext& context) {
    context.host.Flash();
    if (pass.recordError)
        context.host.RecordFailed(pass.recordError);
}

/// The wide text of a real path, for the history line; its bytes shown as well as they can be when it has none.
std::wstring WideForm(const std::string& path) {
    std::wstring wide;
    return Utf8ToWide(path, wide) ? wide : Utf8ToWideReplacing(path);
}

/// The single files of a run, sorted in one pass under the nearest folder they share. Files named as such are
/// taken at their word: a link or a pipe among them is left alone and said so, never followed. Files that share
/// no folder below the root are left alone too: the size folders and the move log would go to the root.
PassResult SortSingleFiles(const std::vector<std::wstring>& given, const RunContext& context,
                           const PassContext& passContext, const SortingChoices& choices) {
    std::vector<std::string> accepted;
    std::vector<std::wstring> acceptedWide;
    std::vector<FileOutcome> refused;
    // Two spellings of one file, or one file listed twice, are one file: it is handled once.
    std::unordered_set<std::string> seen;
    for (const std::wstring& file : given) {
        std::string real;
        GivenKind kind = GivenKind::Missing;
        if (ResolveFile(file, real, kind) || !seen.insert(real).second)
            continue;
        std::wstring wide;
        switch (kind) {
        case GivenKind::File:
            if (!Utf8ToWide(real, wide)) {
                refused.push_back(FileOutcome{real, {}, Outcome::UnloggableName, {}});
                break;
            }
            accepted.push_back(std::move(real));
            acceptedWide.push_back(std::move(wide));
            break;
        case GivenKind::Link:
            refused.push_back(FileOutcome{real, {}, Outcome::Link, {}});
            break;
        case GivenKind::Other:
            refused.push_back(FileOutcome{real, {}, Outcome::NotRegular, {}});
            break;
        default:
            break; // nothing there, or a folder: no file
        }
    }
    PassResult result;
    if (!accepted.empty()) {
        const std::string root = SystemForm(CommonParentFolder(acceptedWide));
        if (root != "/") {
            CPassWorkers workers(context.threads, root);
            PassContext sortingContext = passContext;
            workers.Apply(sortingContext);
            CSortingPass pass(root, sortingContext, context.library, choices);
            result = pass.Run(std::move(accepted));
            result.workers = workers.Report();
        } else {
            for (std::string& file : accepted)
                result.files.push_back(FileOutcome{std::move(file), {}, Outcome::NoCommonFolder, {}});
        }
    }
    result.files.insert(result.files.end(), std::make_move_iterator(refused.begin()),
                        std::make_move_iterator(refused.end()));
    return result;
}

/// Whether one of two real folder paths lies in the other, or they are the same.
bool Nested(std::string_view a, std::string_view b) {
    const auto within = [](std::string_view inner, std::string_view outer) {
        return inner.starts_with(outer) &&
               (inner.size() == outer.size() || outer.ends_with('/') || inner[outer.size()] == '/');
    };
    return within(a, b) || within(b, a);
}

/// The walk of the folder at root (its real path): the files rules take, but for those in passedBy and those the
/// walk of one of the earlier folders takes, which are that folder's pass's.
FolderFiles FindFolderFiles(CFileOperations& files, std::string root, const CWalkRules& rules,
                            const std::unordered_set<std::string>& passedBy, const std::vector<std::string>& earlier) {
    FolderFiles found;
    found.files = FilesToSort(files, root, rules, &found.unlisted, &found.others);
    std::vector<std::string_view> around;
    std::copy_if(earlier.begin(), earlier.end(), std::back_inserter(around),
                 [&](const std::string& other) { return Nested(other, root); });
    if (!passedBy.empty() || !around.empty())
        std::erase_if(found.files, [&](const std::string& file) {
            return passedBy.contains(file) || std::any_of(around.begin(), around.end(), [&](std::string_view other) {
                       return rules.TakesPath(other, file);
                   });
        });
    found.root = std::move(root);
    return found;
}

} // namespace

std::vector<FolderFiles> FindRunFiles(CFileOperations& files, const RunRequest& request) {
    std::vector<FolderFiles> found;
    if (request.restore || request.folders.empty())
        return found;
    const CWalkRules rules(request.suffixes, request.discovery);
    // A file given by name is the single-file pass's, wherever it lies.
    std::unordered_set<std::string> given;
    for (const std::wstring& file : request.files) {
        std::string real;
        GivenKind kind = GivenKind::Missing;
        if (!ResolveFile(file, real, kind))
            given.insert(std::move(real));
    }
    std::vector<std::string> walked;
    found.reserve(request.folders.size());
    for (const std::wstring& folder : request.folders) {
        std::string root;
        if (folder.empty() || ResolveFolder(folder, root) ||
            std::find(walked.begin(), walked.end(), root) != walked.end()) {
            found.emplace_back();
            continue;
        }
        found.push_back(FindFolderFiles(files, root, rules, given, walked));
        walked.push_back(std::move(root));
    }
    return found;
}

RunResult ExecuteRun(const RunRequest& request, const RunContext& context, std::vector<FolderFiles> found) {
    RunResult result;
    PassContext passContext{context.files, context.progress, context.threads, context.stop, context.waitForLock};
    passContext.gate = context.gate;
    const auto stopped = [&] { return context.stop != nullptr && context.stop->load(); };
    // The folders are walked before any file moves, as a front end walks them before it asks.
    if (found.empty())
        found = FindRunFiles(context.files, request);

    // A file given by name that lies in a folder given as well is handled by the single-file pass alone: the
    // folder's pass passes it by, where it was and where it went.
    std::unordered_set<std::string> handled;
    if (PassResult single = SortSingleFiles(request.files, context, passContext, request.sorting);
        !single.files.empty()) {
        for (const FileOutcome& file : single.files) {
            handled.insert(file.from);
            if (!file.to.empty())
                handled.insert(file.to);
        }
        result.lastRoot = WideForm(single.root);
        result.passes.push_back(std::move(single));
        FinishPass(result.passes.back(), context);
    }
    std::unordered_set<std::string> roots;
    // The folders sorted so far: a file one of them took is not found again below another. And those whose pass
    // could not have its record.
    std::vector<std::string> sorted;
    std::vector<std::string> unsorted;
    const CWalkRules rules(request.suffixes, request.discovery);

    for (auto next = request.folders.begin(); next != request.folders.end(); ++next) {
        const std::wstring& folder = *next;
        if (stopped()) {
            std::copy_if(next, request.folders.end(), std::back_inserter(result.foldersNotReached),
                         [](const std::wstring& notReached) { return !notReached.empty(); });
            break;
        }
        result.lastRoot = folder;
        if (folder.empty())
            continue;
        std::string root;
        if (ResolveFolder(folder, root)) {
            result.missingFolders.push_back(folder);
            continue;
        }
        result.lastRoot = WideForm(root);
        // Two spellings of one folder are one folder.
        if (!roots.insert(root).second)
            continue;
        CPassWorkers workers(context.threads, root);
        PassContext folderContext = passContext;
        workers.Apply(folderContext);
        if (request.restore) {
            // A restore moves files back without measuring them: the first guess is its count.
            folderContext.gauge = nullptr;
            CRestorePass pass(root, folderContext, request.lastRun ? RestoreScope::LastRun : RestoreScope::Everything);
            PassResult restored = pass.Run();
            // A folder without a log was not restored at all: no pass to show, but the front ends say so.
            if (restored.recordPath.empty()) {
                result.foldersWithoutLog.push_back(folder);
                continue;
            }
            result.passes.push_back(std::move(restored));
            FinishPass(result.passes.back(), context);
            continue;
        }
        const auto index = static_cast<std::size_t>(next - request.folders.begin());
        FolderFiles walked = index < found.size() ? std::move(found[index]) : FolderFiles{};
        // A folder that is another since it was walked (moved away, replaced) is walked now, and so is one that
        // lies in or holds a folder whose pass could not have its record: the files left to that pass are its own.
        const auto walkAgain = [&] {
            walked = FolderFiles{}; // the list found before goes first
            walked = FindFolderFiles(context.files, root, rules, handled, sorted);
        };
        if (walked.root != root || std::any_of(unsorted.begin(), unsorted.end(),
                                               [&](const std::string& other) { return Nested(other, root); }))
            walkAgain();
        CSortingPass pass(root, folderContext, context.library, request.sorting);
        result.passes.push_back(pass.Run(std::move(walked.files), [&] {
            walkAgain();
            return std::move(walked.files);
        }));
        result.passes.back().unlistedFolders = std::move(walked.unlisted);
        result.passes.back().workers = workers.Report();
        (!result.passes.back().recordError ? sorted : unsorted).push_back(root);
        FinishPass(result.passes.back(), context);
    }
    result.stopped = stopped();
    return result;
}

FileError RecordedRuns(CFileOperations& files, const std::string& folder, std::vector<RecordRun>& runs) {
    runs.clear();
    const CConfinement confinement(files, folder);
    if (confinement.error())
        return confinement.error();
    CMoveRecord record(folder, files);
    runs = record.Runs();
    return {runs.empty() ? ENOENT : 0, folder};
}

std::wstring TimeTakenText(std::int32_t milliseconds) {
    const double seconds = milliseconds / 1000.0;
    const int minutes = static_cast<int>(seconds / 60.0);
    const int remainder = static_cast<int>(seconds) % 60;
    return std::to_wstring(minutes) + L"分" + std::to_wstring(remainder) + L"秒";
}
