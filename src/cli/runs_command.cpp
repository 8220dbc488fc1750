/*
 * Lists the recorded runs of each folder given, as text written folder by folder or as one JSON
 * document gathered during the loop and written after it. A folder that cannot be resolved, or
 * whose record cannot be read, is reported on the error stream and passed over, and the loop goes
 * on with the next. The exit code can only worsen on the way, so one failure still shows in it
 * when later folders succeed.
 */
#include "cli/runs_command.h"

#include "cli/exit_code.h"
#include "cli/messages.h"
#include "cli/run_summary.h"
#include "platform/disk_operations.h"
#include "platform/system_error.h"
#include "record/move_record.h"
#include "run/intake.h"
#include "run/run.h"
#include "util/encoding.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <ctime>
#include <ostream>

namespace {

/// The local time of a run, such as "2026-12-15 06:01:02".
std::string RunTimeText(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = {};
    // Falls back to the bare number of seconds, since text holds nothing usable when localtime_r
    // fails or strftime returns 0.
    if (::localtime_r(&time, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::to_string(seconds);
    return text;
}

} // namespace

int CRunsCommand::Execute() {
    const PathIntake& intake = input_.intake;
    const bool json = options_.json;
    std::ostream& out = out_;
    std::ostream& err = err_;
    // A path skipped at intake, or a plain file among the arguments, settles the exit code before
    // any folder is looked at.
    int code = intake.skipped.empty() && intake.files.empty() ? kExitCompleted : kExitEndedEarly;
    for (const std::wstring& file : intake.files)
        err << "quadrel-cli: " << Format(Tr("skipped %s: %s"), WideToUtf8(file).c_str(), Tr("not a folder")) << '\n';
    CDiskOperations disk;
    nlohmann::json folders = nlohmann::json::array();
    for (const std::wstring& folder : intake.folders) {
        std::string root;
        if (const FileError error = ResolveFolder(folder, root)) {
            err << "quadrel-cli: "
                << Format(Tr("skipped %s: %s"), WideToUtf8(folder).c_str(),
                          error.code == ENOENT ? Tr("it does not exist")
                                               : WideToUtf8(SystemErrorText(error.code)).c_str())
                << '\n';
            code = kExitEndedEarly;
            continue;
        }
        std::vector<RecordRun> runs;
        const FileError error = RecordedRuns(disk, root, runs);
        // ENOENT is let through: a folder without a record is no failure, so it goes on to the
        // listing below and leaves the exit code as it is.
        if (error && error.code != ENOENT) {
            err << "quadrel-cli: " << EscapeInvalidUtf8(error.path) << ": " << WideToUtf8(SystemErrorText(error.code))
                << '\n';
            code = kExitEndedEarly;
            continue;
        }
        if (json) {
            nlohmann::json list = nlohmann::json::array();
            for (auto run = runs.rbegin(); run != runs.rend(); ++run)
                list.push_back({{"time", run->time}, {"files", run->count}, {"folderName", run->folderName}});
            folders.push_back({{"folder", EscapeInvalidUtf8(root)}, {"runs", std::move(list)}});
            continue;
        }
        if (runs.empty()) {
            out << Format(Tr("%s: no runs recorded"), EscapeInvalidUtf8(root).c_str()) << '\n';
            continue;
        }
        out << EscapeInvalidUtf8(root) << ":\n";
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            out << "  " << RunTimeText(run->time) << "  "
                << Format(TrN("%llu file", "%llu files", run->count), static_cast<unsigned long long>(run->count))
                << "  " << run->folderName << '\n';
    }
    // folderName goes in unescaped, and by default dump throws on invalid UTF-8; the replace
    // handler writes U+FFFD for the bad bytes instead.
    if (json)
        out << nlohmann::json{{"format", kJsonFormat}, {"folders", std::move(folders)}}.dump(
                   -1, ' ', false, nlohmann::json::error_handler_t::replace)
            << '\n';
    out << std::flush;
    return code;
}
