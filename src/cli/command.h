#pragma once

#include "cli/cli_options.h"
#include "cli/path_intake.h"
#include "cli/run_cli.h"
#include "cli/terminal_host.h"
#include "media/media_info.h"
#include "run/file_discovery.h"
#include "run/run.h"
#include "run/run_request.h"
#include "settings/sort_settings.h"

#include <iosfwd>
#include <optional>
#include <vector>

/// What a command of quadrel-cli is handed: the options, the settings they choose and the paths they name.
struct CommandInput {
    CliOptions options;
    SortSettings settings;      ///< the settings file's, as the options change them
    DiscoveryOptions discovery; ///< what is walked, as the settings say
    PathIntake intake;          ///< the paths given, sorted into files and folders
};

/// Fills input's settings from the settings file and the options, and its paths from the arguments and the
/// --files-from list; says on err what is wrong with them and which paths are left out. Returns -1 when the command
/// should go on; otherwise the exit code to end with: 2 for an option that is not UTF-8 or a list that cannot be
/// read, 0 or 1 when no path is left to work on (0 when none was given).
int PrepareCommand(const CliEnvironment& environment, CommandInput& input);

/// One command of quadrel-cli (sort, restore, watch, or the listing of runs), with the steps its commands share.
class CCommand {
public:
    CCommand(const CommandInput& input, const CliEnvironment& environment);
    virtual ~CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    /// Does what the command line asks; returns the exit code.
    virtual int Execute() = 0;

protected:
    /// True when the size folders' name template can be used; otherwise says why on err, since nothing may move.
    bool FolderNameUsable() const;
    /// Names on err each pattern of the suffix list that chooses no file of the folders, as most likely mistyped.
    void ReportUnmatchedSuffixes() const;
    /// The steps before a run that sorts the folders given: refuses a template that cannot be used, walks the
    /// folders (once: into found_), names the suffix patterns that choose no file, and confirms. Returns -1 when the
    /// run goes ahead; otherwise the exit code.
    int ReadyToSort();
    /// The run the command line asks for.
    RunRequest Request() const;
    /// Asks on the terminal before a run that moves files (asks), unless it is a dry run or --yes was given, then
    /// makes sure that no signal came before the run. Says on err why the run does not begin. Returns -1 when it
    /// goes ahead; otherwise the exit code: 2 when refused or not confirmed, 128 + the signal when one came.
    int Confirm(bool asks);
    /// The threads a run measures files on.
    int Workers() const;
    /// The library that measures the files: the environment's, else one of the command's own.
    CMediaInfoLibrary& Library();
    /// The signal that asked the program to stop; 0 when none came.
    int StopSignal() const;

    const CommandInput& input_;
    const CliOptions& options_;
    const CliEnvironment& environment_;
    std::ostream& out_;
    std::ostream& err_;
    /// The run's window: its question, its messages and its progress bar.
    CTerminalHost host_;
    /// What the walk of each folder found, before the question: the files the question counts and the run sorts.
    std::vector<FolderFiles> found_;

private:
    std::optional<CMediaInfoLibrary> ownLibrary_;
};
