#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

class CMediaInfoLibrary;

/// The outside world of one quadrel-cli invocation.
struct CliEnvironment {
    std::istream* terminal = nullptr; ///< where the warning is answered; null when standard input is no terminal
    std::istream* input = nullptr;    ///< standard input, which --files-from - reads
    std::ostream* out = nullptr;      ///< the dry-run listing and the summary
    std::ostream* err = nullptr;      ///< messages, the warning and the progress bar
    bool errIsTerminal = false;       ///< draw the progress bar on err
    int columns = 0;           ///< the terminal's width, which the question and the bar fit; 0: asked of standard error
    std::wstring settingsFile; ///< the dialog's settings file, read when it exists
    std::wstring historyFolder;                   ///< where the day's history file goes; empty: beside the executable
    CMediaInfoLibrary* library = nullptr;         ///< measures the files; null: the library by its usual name
    const std::atomic<bool>* stop = nullptr;      ///< set when the run is to stop (a signal came)
    const std::atomic<int>* stopSignal = nullptr; ///< the signal that stopped it, for the exit code
    std::uint64_t pauseAfter = 0; ///< for tests: the run holds still once this many files are done, until stopped
};

/// The whole program: parses the arguments, reads the settings and the --files-from list, sorts the paths into files
/// and folders, and hands them to the command the options ask for (sort, restore, watch, or the listing of runs),
/// which confirms and executes its run on the disk (or, for a dry run, on an overlay of it). Returns the exit code: 0
/// everything was done; 1 some file could not be handled (a path missing, a move or size folder failed, a file not
/// restored, the library missing, a move log or the history line not written) while the rest was done, or the run
/// was stopped; 2 usage error, refused or not confirmed; 128 + the signal when stopped by one.
int RunCli(int argc, const char* const* argv, const CliEnvironment& environment);
