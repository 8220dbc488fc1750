/*
 * Turns the command line's choices into a WatchRequest, hooks the output up as callbacks, and
 * hands both to WatchFolders, which holds control until the watch ends. Results go to the out
 * stream, as JSON lines or as moves, while notices and errors go to err, so that a program reading
 * the JSON is not disturbed by them. A folder that cannot be resolved is reported and left out,
 * and the watch goes on with the others.
 */
#include "cli/watch_cli.h"

#include "cli/messages.h"
#include "cli/run_summary.h"
#include "platform/disk_operations.h"
#include "platform/system_error.h"
#include "run/intake.h"
#include "run/run_result.h"
#include "run/watch.h"
#include "util/encoding.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace {

/// One pass as one line of JSON: the folder, every file with its outcome, and when the log failed, why.
std::string PassLine(const PassResult& pass) {
    using nlohmann::json;
    json files = json::array();
    for (const FileOutcome& file : pass.files) {
        // "from" and "outcome" are in each item; "to" and "error" are added just when there is a
        // target or an error, so a reader must expect them to be absent.
        json item = {{"from", EscapeInvalidUtf8(file.from)}, {"outcome", OutcomeName(file.outcome)}};
        if (!file.to.empty())
            item["to"] = EscapeInvalidUtf8(file.to);
        if (file.error != 0)
            item["error"] = WideToUtf8(SystemErrorText(file.error));
        files.push_back(std::move(item));
    }
    json line = {{"folder", EscapeInvalidUtf8(pass.root)}, {"files", std::move(files)}};
    if (pass.recordError != 0)
        line["logError"] = WideToUtf8(SystemErrorText(pass.recordError));
    // An indent of -1 keeps the object on one line, which a reader that splits the output at line
    // breaks relies on.
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

int WatchFromCli(const CliOptions& options, const PathIntake& intake, const std::vector<std::wstring>& suffixes,
                 const DiscoveryOptions& discovery, const SortingChoices& sorting, int workers,
                 CMediaInfoLibrary& library, const CliEnvironment& environment) {
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;
    // Checked before any folder is resolved, so a usage error has no other effect.
    if (!intake.files.empty()) {
        err << "quadrel-cli: " << Tr("--watch watches folders; name no files with it") << '\n';
        return kExitUsage;
    }
    WatchRequest request;
    request.suffixes = suffixes;
    request.discovery = discovery;
    request.sorting = sorting;
    request.threads = workers;
    // Multiplied before the cast, so fractions of a second count: 0.5 becomes 500 ms. What is
    // below a millisecond is cut off.
    request.settle = std::chrono::milliseconds(static_cast<long long>(options.settle * 1000));
    for (const std::wstring& folder : intake.folders) {
        std::string root;
        if (int error = ResolveFolder(folder, root); error != 0) {
            err << "quadrel-cli: " << WideToUtf8(folder) << ": " << WideToUtf8(SystemErrorText(error)) << '\n';
            continue;
        }
        request.roots.push_back(std::move(root));
    }
    if (request.roots.empty())
        return kExitEndedEarly;

    CDiskOperations disk;
    // The callbacks start out empty and are set by name below. They capture this function's locals
    // by reference, so they must not be called after it returns.
    WatchContext context{disk, library, environment.stop, {}, {}, {}, {}};
    context.batchDone = [&](const PassResult& pass) {
        if (options.json) {
            out << PassLine(pass) << '\n' << std::flush;
        } else if (options.verbose) {
            // PrintMoves takes a whole run, so the pass is wrapped in a run of its own.
            RunResult result;
            result.passes.push_back(pass);
            PrintMoves(out, result);
        }
        // Outside the choice of output above, so a failed log is reported with --json and with
        // quiet too.
        if (pass.recordError != 0)
            err << "quadrel-cli: " << pass.recordPath << ": " << WideToUtf8(SystemErrorText(pass.recordError)) << '\n';
    };
    context.rescan = [&](const std::string& folder) {
        if (!options.quiet)
            err << "quadrel-cli: "
                << Format(Tr("events were lost; looking at the whole of %s again"), EscapeInvalidUtf8(folder).c_str())
                << '\n';
    };
    // Not silenced by quiet, unlike the rescan notice, because the folder is handled differently
    // from then on.
    context.unwatched = [&](const std::string& folder) {
        err << "quadrel-cli: "
            << Format(Tr("%s cannot be watched (the limit of inotify watches, fs.inotify.max_user_watches, is "
                         "reached); it is looked at whole as often as a file settles instead"),
                      EscapeInvalidUtf8(folder).c_str())
            << '\n';
    };
    context.watching = [&] {
        if (!options.quiet)
            err << "quadrel-cli: " << Tr("watching; stop with Ctrl-C") << '\n' << std::flush;
    };
    if (int error = WatchFolders(request, context); error != 0) {
        err << "quadrel-cli: " << Tr("cannot watch") << ": " << WideToUtf8(SystemErrorText(error)) << '\n';
        return kExitEndedEarly;
    }
    // A watch stopped on purpose has done what it was asked.
    return kExitCompleted;
}
