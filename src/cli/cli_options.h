#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

/// What the command line asks for.
struct CliOptions {
    std::vector<std::string> paths; ///< as typed, in order
    bool restore = false;
    bool last = false; ///< with restore: put back only what the last run of each record moved
    bool runs = false; ///< list the runs of each folder's record instead of running
    bool yes = false;
    bool dryRun = false;
    bool verbose = false;                  ///< one old -> new line per move on standard output
    bool json = false;                     ///< the run result as one JSON document on standard output
    bool wait = false;                     ///< wait while another run works on a folder, instead of leaving it alone
    bool quiet = false;                    ///< print errors only: no progress bar, no summary
    std::optional<std::string> suffixes;   ///< '|'-separated; absent means the settings file's list
    std::optional<std::string> filesFrom;  ///< a file listing more paths, "-" for standard input
    bool nulSeparated = false;             ///< the list's names end with NUL instead of a line break
    bool hidden = false;                   ///< walk hidden folders too
    std::vector<std::string> exclude;      ///< names of folders and files to pass by, added to the settings file's
    std::optional<int> maxDepth;           ///< folder levels walked below a folder; absent: the settings file's
    bool displayedSize = false;            ///< measure the size as the picture is shown
    std::optional<std::string> stream;     ///< "first" or "main"; absent: the settings file's choice
    std::optional<std::string> folderName; ///< the size folders' name template; absent: the settings file's
    bool watch = false;                    ///< after sorting the folders, keep sorting what arrives in them
    double settle = 5;                     ///< with watch: seconds a file must stay unchanged before it is sorted
    std::optional<int> jobs;               ///< threads that measure files; absent: the settings file's, else our own
};

/// Parses the arguments into options. Returns -1 when the program should go on; otherwise the exit code to end
/// with: 0 after --help or --version (printed to out), 2 after a usage error (explained on err, after
/// "quadrel-cli: "). A run needs a PATH or --files-from; "-" is no PATH.
int ParseCommandLine(int argc, const char* const* argv, CliOptions& options, std::ostream& out, std::ostream& err);
