/*
 * Checks that every path given can be used, then watches the folders and reports each batch as it
 * is done. Execute makes the checks and drops the files found so far; Watch builds the request and
 * the callbacks and stays inside WatchFolders until the watch ends. The callbacks share the local
 * flag lost with the code after that call, which uses it to avoid a second message for the same
 * trouble. Batches go to the out stream, notices and errors to err.
 */
#include "cli/watch_command.h"

#include "cli/exit_code.h"
#include "cli/messages.h"
#include "cli/run_summary.h"
#include "platform/disk_operations.h"
#include "platform/system_error.h"
#include "run/intake.h"
#include "run/run_request.h"
#include "run/run_result.h"
#include "run/watch.h"
#include "util/encoding.h"

#include <cerrno>
#include <ctime>
#include <map>
#include <ostream>

namespace {

/// The time of day, as HH:MM:SS in local time.
std::string TimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[16] = "";
    // If the local time cannot be had, text stays the empty string it was set to, and the batch
    // line just lacks its time.
    if (::localtime_r(&now, &local) != nullptr)
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

/// One line for a batch: when, how many files moved, into which folders, and how many were left alone.
std::string BatchLine(const PassResult& pass) {
    // Counts files by target folder; the map keeps the names sorted, so the places are listed in a
    // steady order.
    std::map<std::string, std::uint64_t> into;
    std::uint64_t moved = 0;
    std::uint64_t left = 0;
    // The closing slash makes the prefix test match whole names: with root "/a", the file "/ab/x"
    // does not count as inside. A root of "/" has its slash already and gets no second one.
    const std::string inside = pass.root.ends_with('/') ? pass.root : pass.root + "/";
    for (const FileOutcome& file : pass.files) {
        if (file.outcome == Outcome::Moved) {
            ++moved;
            std::string folder = file.to.starts_with(inside) ? file.to.substr(inside.size()) : file.to;
            // Cuts off the file name: under root "/v", "/v/A/x.mkv" has become "A/x.mkv", rfind
            // gives 1, and "A" remains. Without a slash rfind gives npos, on which erase would
            // throw; min turns it into the size, and nothing is erased.
            folder.erase(std::min(folder.size(), folder.rfind('/')));
            ++into[folder];
        } else if (LeftAlone(file.outcome)) {
            ++left;
        }
    }
    // With the parts added below, a line reads like "06:01:02  3 files moved in /v (2 into A, 1
    // into B); 1 left alone".
    std::string line =
        Format(TrN("%s  %llu file moved in %s", "%s  %llu files moved in %s", moved), TimeOfDay().c_str(),
               static_cast<unsigned long long>(moved), EscapeInvalidUtf8(pass.root).c_str());
    std::string places;
    for (const auto& [folder, count] : into)
        places += (places.empty() ? "" : ", ") +
                  Format(Tr("%llu into %s"), static_cast<unsigned long long>(count), EscapeInvalidUtf8(folder).c_str());
    if (!places.empty())
        line += " (" + places + ")";
    if (left != 0)
        line += Format(Tr("; %llu left alone"), static_cast<unsigned long long>(left));
    return line;
}

} // namespace

// The order matters: a skipped path ends the command before ReadyToSort runs, and found_ is
// emptied only once the watch is certain to be tried. Swapping it with an empty temporary gives
// its memory back for the long watch, which clear() would not promise.
int CWatchCommand::Execute() {
    // A watch runs on for long: a folder given to it that cannot be used is an error now, not a silent gap.
    if (!input_.intake.skipped.empty()) {
        err_ << "quadrel-cli: " << Tr("--watch: a path given cannot be watched (see above); nothing was watched")
             << '\n';
        return kExitEndedEarly;
    }
    // A negative value means go on; 0 or more is the exit code to end with.
    if (int code = ReadyToSort(); code >= 0)
        return code;
    // The watch's first sort finds the files anew, once its folders are watched, so that none arriving is missed.
    std::vector<FolderFiles>().swap(found_);
    return Watch();
}

int CWatchCommand::Watch() {
    const CliOptions& options = options_;
    const PathIntake& intake = input_.intake;
    std::ostream& out = out_;
    std::ostream& err = err_;
    if (!intake.files.empty()) {
        err << "quadrel-cli: " << Tr("--watch watches folders; name no files with it") << '\n';
        return kExitUsage;
    }
    WatchRequest request;
    request.suffixes = input_.settings.suffixes;
    request.discovery = input_.discovery;
    request.sorting = SortingFrom(input_.settings);
    request.threads = Workers();
    request.settle = std::chrono::milliseconds(static_cast<long long>(options.settle * 1000));
    for (const std::wstring& folder : intake.folders) {
        std::string root;
        // One folder that cannot be resolved ends the command, even if others could be watched, in
        // keeping with the check in Execute.
        if (const FileError error = ResolveFolder(folder, root)) {
            err << "quadrel-cli: " << WideToUtf8(folder) << ": " << WideToUtf8(SystemErrorText(error.code)) << '\n';
            return kExitEndedEarly;
        }
        request.roots.push_back(std::move(root));
    }
    if (request.roots.empty())
        return kExitEndedEarly;

    CDiskOperations disk;
    // The callbacks begin empty and are assigned by name below; they refer to locals of this
    // method, which stay alive as long as WatchFolders runs.
    WatchContext context{disk, Library(), environment_.stop, {}, {}, {}, {}, {}, {}};
    context.batchDone = [&](const PassResult& pass) {
        // JSON takes precedence over quiet and verbose, and quiet over verbose: the move lists are
        // printed only as an addition to the batch line.
        if (options.json) {
            out << PassJsonLine(pass) << '\n' << std::flush;
        } else if (!options.quiet) {
            out << BatchLine(pass) << '\n';
            if (options.verbose) {
                RunResult result;
                result.passes.push_back(pass);
                PrintMoves(out, result);
                PrintLeftAlone(out, result);
            }
            // Flushed after each batch, since the next may be long in coming and a reader behind a
            // pipe would otherwise wait for a full buffer.
            out << std::flush;
        }
        if (pass.recordError)
            err << "quadrel-cli: " << EscapeInvalidUtf8(pass.recordError.path) << ": "
                << WideToUtf8(SystemErrorText(pass.recordError.code)) << '\n';
    };
    context.rescan = [&](const std::string& folder) {
        if (!options.quiet)
            err << "quadrel-cli: "
                << Format(Tr("events were lost; looking at the whole of %s again"), EscapeInvalidUtf8(folder).c_str())
                << '\n';
    };
    context.unwatched = [&](const FileError& error) {
        const std::string folder = error.path;
        // inotify reports a reached watch limit as ENOSPC, whose system text speaks of a full disk
        // and would mislead, so this case names the setting instead.
        if (error.code == ENOSPC)
            err << "quadrel-cli: "
                << Format(Tr("%s cannot be watched (the limit of inotify watches, fs.inotify.max_user_watches, is "
                             "reached); it is looked at whole as often as a file settles instead"),
                          EscapeInvalidUtf8(folder).c_str())
                << '\n';
        else
            err << "quadrel-cli: "
                << Format(Tr("%s cannot be watched (%s); it is looked at whole as often as a file settles instead"),
                          EscapeInvalidUtf8(folder).c_str(), WideToUtf8(SystemErrorText(error.code)).c_str())
                << '\n';
    };
    context.watching = [&] {
        if (!options.quiet)
            err << "quadrel-cli: " << Tr("watching; stop with Ctrl-C") << '\n' << std::flush;
    };
    bool lost = false;
    context.rootChanged = [&](const std::string& folder, RootChange change) {
        // A root replaced by another folder is still watched, so this is a mere notice, which
        // quiet silences, and lost stays false.
        if (change == RootChange::Followed) {
            if (!options.quiet)
                err << "quadrel-cli: "
                    << Format(Tr("%s was replaced by another folder; watching the new one"),
                              EscapeInvalidUtf8(folder).c_str())
                    << '\n';
            return;
        }
        // Tells the code after WatchFolders that the reason for the end has been printed here,
        // even with quiet.
        lost = true;
        err << "quadrel-cli: "
            << Format(Tr("%s was moved, removed or replaced by a link; the watch ends, and nothing more is moved"),
                      EscapeInvalidUtf8(folder).c_str())
            << '\n';
    };
    // When lost is set, rootChanged has already explained the end, so just the exit code is
    // returned; other errors are worded here.
    if (FileError error = WatchFolders(request, context)) {
        if (lost)
            return kExitEndedEarly;
        // Named by the folder it concerns, when there is one.
        err << "quadrel-cli: " << Tr("cannot watch") << ": " << WideToUtf8(SystemErrorText(error, {})) << '\n';
        return kExitEndedEarly;
    }
    // A watch stopped on purpose has done what it was asked.
    return kExitCompleted;
}
