#include "cli/run_cli.h"

#include "cli/cli_options.h"
#include "cli/cli_settings.h"
#include "cli/path_intake.h"
#include "cli/run_summary.h"
#include "cli/terminal_host.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "progress/progress_interface.h"
#include "sort/media_info.h"
#include "sort/run_history.h"
#include "sort/sorting_run.h"
#include "util/encoding.h"
#include "util/strings.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

namespace {

/// For tests of a stopped or killed run: hands every call on and, once the given number of files is done, holds
/// the worker that got there (and so, through the runner's report lock, every worker) until the run is stopped.
class CPausingProgress final : public CProgressInterface {
public:
    CPausingProgress(std::unique_ptr<CProgressInterface> inner, std::uint64_t after, const std::atomic<bool>* stop,
                     std::ostream& err)
        : inner_(std::move(inner)), after_(after), stop_(stop), err_(err) {}
    int StartProgress() override { return inner_->StartProgress(); }
    int SetProgress(std::uint64_t completed, std::uint64_t total) override {
        inner_->SetProgress(completed, total);
        if (completed >= after_ && !paused_) {
            paused_ = true;
            err_ << "quadrel-cli: paused after " << completed << " files\n" << std::flush;
            while (stop_ == nullptr || !stop_->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    int SetProgressTip(const char*, ...) override { return 0; }
    int EndProgress() override { return inner_->EndProgress(); }

private:
    std::unique_ptr<CProgressInterface> inner_;
    const std::uint64_t after_;
    const std::atomic<bool>* stop_;
    std::ostream& err_;
    bool paused_ = false;
};

std::uint64_t NotRestored(const RunResult& result) {
    std::uint64_t count = 0;
    for (const PassResult& pass : result.passes) {
        if (pass.kind != PassKind::Restore)
            continue;
        for (const FileOutcome& file : pass.files)
            count += LeftAlone(file.outcome) ? 1 : 0;
    }
    return count;
}

std::wstring TimeSince(std::int64_t start) {
    return TimeTakenText(static_cast<std::int32_t>(MillisecondClock() - start));
}

} // namespace

int RunCli(int argc, const char* const* argv, const CliEnvironment& environment) {
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;

    CliOptions options;
    if (int code = ParseCommandLine(argc, argv, options, out, err); code >= 0)
        return code;

    SortSettings settings = LoadCliSettings(environment.settingsFile);
    if (options.suffixes) {
        std::wstring list;
        if (!Utf8ToWide(*options.suffixes, list)) {
            err << "quadrel-cli: --suffixes: the list is not valid UTF-8\n";
            return kExitUsage;
        }
        settings.suffixes = SplitString(list, L"|");
    }

    PathIntake intake = SortPaths(options.paths);
    for (const auto& [path, reason] : intake.skipped)
        err << "quadrel-cli: skipped " << path << ": " << reason << '\n';
    if (intake.files.empty() && intake.folders.empty()) {
        err << "quadrel-cli: nothing to do: none of the paths can be used\n";
        return kExitUsage;
    }

    CTerminalHost host(environment.terminal, environment.errIsTerminal && !options.json, err);
    // A restore of folders alone asks nothing, as in the dialog; a dry run moves nothing and asks nothing either.
    const bool sorts = !options.restore || !intake.files.empty();
    if (sorts && !options.dryRun && !options.yes) {
        if (environment.terminal == nullptr) {
            err << "quadrel-cli: refusing to sort without confirmation: there is no terminal to ask on; add --yes "
                   "to go ahead. Nothing was moved.\n";
            return kExitUsage;
        }
        if (!host.AskYesNo(kWarningText, kWarningCaption)) {
            err << "quadrel-cli: not confirmed. Nothing was moved.\n";
            return kExitUsage;
        }
    }

    std::optional<CMediaInfoLibrary> ownLibrary;
    CMediaInfoLibrary* library = environment.library;
    if (library == nullptr)
        library = &ownLibrary.emplace();
    CDiskOperations disk;
    CDryOperations dry;
    CFileOperations& files = options.dryRun ? static_cast<CFileOperations&>(dry) : disk;

    const std::int64_t start = MillisecondClock();
    std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
    if (environment.pauseAfter != 0)
        progress =
            std::make_unique<CPausingProgress>(std::move(progress), environment.pauseAfter, environment.stop, err);
    RunRequest request{intake.files, intake.folders, options.restore, settings.suffixes};
    const RunResult result =
        ExecuteRun(request, RunContext{host, files, *library, progress.get(), 4, environment.stop, options.wait});
    progress.reset();
    const std::wstring timeText = TimeSince(start);

    bool historyWritten = true;
    if (!options.dryRun)
        historyWritten =
            AppendRunHistory(timeText, result.lastRoot, host,
                             environment.historyFolder.empty() ? ExecutableFolder() : environment.historyFolder);
    if (options.json) {
        PrintJson(out, result, options.dryRun, timeText);
    } else {
        if (options.verbose || options.dryRun)
            PrintMoves(out, result);
        PrintSummary(out, result, options.restore, timeText, options.dryRun);
    }
    if (result.stopped) {
        err << "quadrel-cli: stopped; the files already handled stay where they went, recorded in their move "
               "logs.\n";
        const int signal = environment.stopSignal != nullptr ? environment.stopSignal->load() : 0;
        return signal != 0 ? 128 + signal : kExitEndedEarly;
    }
    if (!historyWritten) {
        err << "quadrel-cli: the run ended early; the moves made stay, recorded in their move logs.\n";
        return kExitEndedEarly;
    }
    if (result.RecordFailed()) {
        err << "quadrel-cli: a folder's move log could not be written, or another run held the folder; see above.\n";
        return kExitEndedEarly;
    }
    if (std::uint64_t stayed = NotRestored(result); stayed != 0) {
        err << "quadrel-cli: " << stayed << (stayed == 1 ? " file was" : " files were")
            << " not restored; the move log keeps their lines for another try.\n";
        return kExitEndedEarly;
    }
    return kExitCompleted;
}
