#include "cli/run_command.h"

#include "cli/exit_code.h"
#include "cli/messages.h"
#include "cli/run_summary.h"
#include "cli/worker_count.h"
#include "pass/progress_interface.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "platform/system_error.h"
#include "run/run.h"
#include "run/run_history.h"
#include "run/run_request.h"
#include "util/encoding.h"

#include <atomic>
#include <chrono>
#include <memory>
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
    int EndProgress() override { return inner_->EndProgress(); }

private:
    std::unique_ptr<CProgressInterface> inner_;
    const std::uint64_t after_;
    const std::atomic<bool>* stop_;
    std::ostream& err_;
    bool paused_ = false;
};

/// How many files the run's restore passes left where they were.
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

/// Says on err which files of the run's sorting passes could not be handled, and which folders could not be
/// listed.
void ReportSortFailures(const RunResult& result, std::ostream& err) {
    bool libraryMissing = false;
    bool noCommonFolder = false;
    for (const PassResult& pass : result.passes) {
        if (pass.kind != PassKind::Sorting)
            continue;
        for (const FileOutcome& file : pass.files) {
            if (file.outcome == Outcome::LibraryMissing || file.outcome == Outcome::NoCommonFolder) {
                (file.outcome == Outcome::LibraryMissing ? libraryMissing : noCommonFolder) = true;
                continue;
            }
            if (file.outcome != Outcome::MoveFailed && file.outcome != Outcome::FolderFailed)
                continue;
            err << "quadrel-cli: " << EscapeInvalidUtf8(file.from) << ": "
                << (file.outcome == Outcome::MoveFailed ? Tr("the move failed")
                                                        : Tr("the size folder could not be made"));
            if (file.error)
                err << ": " << WideToUtf8(SystemErrorText(file.error, file.from));
            err << '\n';
        }
        // A folder that could not be listed hid its files from the run: named as find and rsync name one.
        for (const FileError& folder : pass.unlistedFolders)
            err << "quadrel-cli: " << EscapeInvalidUtf8(folder.path) << ": " << WideToUtf8(SystemErrorText(folder.code))
                << '\n';
    }
    if (noCommonFolder)
        err << "quadrel-cli: "
            << Tr("the files named share no folder below /, where their size folders and move log would go; they "
                  "were left alone. Name files of one folder tree, or sort their folders instead.")
            << '\n';
    if (libraryMissing)
        err << "quadrel-cli: "
            << Tr("the MediaInfo library (libmediainfo.so.0) could not be loaded, so no file was measured; install "
                  "libmediainfo0v5")
            << '\n';
}

/// Says on err what the run could not do, and where a move log was written for a folder elsewhere (unless quiet).
void ReportFailures(const RunResult& result, bool historyWritten, bool quiet, std::ostream& err) {
    ReportSortFailures(result, err);
    if (!historyWritten)
        err << "quadrel-cli: "
            << Tr("the history line could not be written; the moves made are recorded in their move logs.") << '\n';
    if (result.RecordFailed())
        err << "quadrel-cli: "
            << Tr("a folder's move log could not be written, or another run held the folder; see above.") << '\n';
    if (std::uint64_t stayed = NotRestored(result); stayed != 0)
        err << "quadrel-cli: "
            << Format(TrN("%llu file was not restored; the move log keeps its line for another try.",
                          "%llu files were not restored; the move log keeps their lines for another try.", stayed),
                      static_cast<unsigned long long>(stayed))
            << '\n';
    // Folders that vanished since they were given, or that hold no move log to restore from, had nothing done.
    for (const std::wstring& folder : result.missingFolders)
        err << "quadrel-cli: " << Format(Tr("skipped %s: %s"), WideToUtf8(folder).c_str(), Tr("it does not exist"))
            << '\n';
    for (const std::wstring& folder : result.foldersWithoutLog)
        err << "quadrel-cli: " << Format(Tr("no move log in %s"), WideToUtf8(folder).c_str()) << '\n';
    for (const PassResult& pass : result.passes) {
        // A folder renamed, moved or mounted elsewhere since its log was written: said, for it is no fault.
        if (!pass.writtenFor.empty() && !quiet)
            err << "quadrel-cli: "
                << Format(Tr("%s: the move log was written when this folder was %s"),
                          EscapeInvalidUtf8(pass.root).c_str(), EscapeInvalidUtf8(pass.writtenFor).c_str())
                << '\n';
        if (pass.noRuns)
            err << "quadrel-cli: "
                << Format(Tr("%s: the move log keeps no runs, so the last one cannot be told apart; --restore "
                             "without --last puts every file back"),
                          EscapeInvalidUtf8(pass.root).c_str())
                << '\n';
    }
    if (result.stopped)
        err << "quadrel-cli: "
            << Tr("stopped; the files already handled stay where they went, recorded in their move logs.") << '\n';
}

/// Prints the run's result on out as the options ask: as JSON, or the moves, the files left alone and the summary.
void PrintResult(const RunResult& result, const CliOptions& options, std::int64_t elapsed, std::ostream& out) {
    if (options.json) {
        PrintJson(out, result, options.dryRun, elapsed);
    } else {
        if (options.verbose || options.dryRun)
            PrintMoves(out, result);
        if (options.verbose) {
            PrintLeftAlone(out, result);
            PrintWorkers(out, result, options.jobs);
        }
        if (!options.quiet)
            PrintSummary(out, result, options.restore, DurationText(elapsed), options.dryRun);
    }
}

} // namespace

int CRunCommand::RunAndReport() {
    const int workers = Workers();
    CMediaInfoLibrary& library = Library();
    CDiskOperations disk;
    CDryOperations dry;
    CFileOperations& files = options_.dryRun ? static_cast<CFileOperations&>(dry) : disk;
    host_.DescribeRun(options_.restore, !input_.intake.files.empty(), options_.dryRun);

    // The time taken starts once the question is answered.
    const std::int64_t start = MillisecondClock();
    std::unique_ptr<CProgressInterface> progress = host_.CreateProgress();
    if (environment_.pauseAfter != 0)
        progress =
            std::make_unique<CPausingProgress>(std::move(progress), environment_.pauseAfter, environment_.stop, err_);
    // The run sorts the files the walk before the question found.
    const RunResult result = ExecuteRun(
        Request(), RunContext{host_, files, library, progress.get(), workers, environment_.stop, options_.wait},
        std::move(found_));
    progress.reset();
    const std::int64_t elapsed = MillisecondClock() - start;

    bool historyWritten = true;
    // The history line keeps the dialog's wording whatever the language of the messages.
    if (!options_.dryRun)
        historyWritten =
            AppendRunHistory(TimeTakenText(static_cast<std::int32_t>(elapsed)), result.lastRoot, host_,
                             environment_.historyFolder.empty() ? ExecutableFolder() : environment_.historyFolder);
    PrintResult(result, options_, elapsed, out_);
    ReportFailures(result, historyWritten, options_.quiet, err_);
    return ExitCode(
        result,
        {.pathsSkipped = !input_.intake.skipped.empty(), .historyWritten = historyWritten, .stopSignal = StopSignal()});
}
