#include "cli/cli_options.h"

#include <CLI/CLI.hpp>

#include <ostream>

int ParseCommandLine(int argc, const char* const* argv, CliOptions& options, std::ostream& out, std::ostream& err) {
    CLI::App app{"Tidies video files into WIDTH_HEIGHT sub-folders by picture size, logging every move so that a "
                 "restore can put each file back.",
                 "quadrel-cli"};
    app.set_version_flag("--version", "quadrel-cli " QUADREL_VERSION);
    app.add_flag("--restore", options.restore,
                 "Restore the folders from their move logs (single files are still sorted)");
    app.add_flag("-y,--yes", options.yes, "Answer the warning with Yes");
    app.add_flag("-n,--dry-run", options.dryRun,
                 "Print every old -> new path the run would make; move and write nothing");
    app.add_flag("-v,--verbose", options.verbose, "Print one old -> new line per move made");
    app.add_flag("--json", options.json,
                 "Print the run's result as one JSON document (UTF-8): every file with its outcome, and the counts");
    app.add_flag("--wait", options.wait,
                 "Wait while another run works on a folder, instead of leaving that folder alone");
    app.add_option("--suffixes", options.suffixes,
                   "Suffix list for this run, '|'-separated (default: the dialog's quadrel.ini, else \"*\")");
    app.add_option("PATH", options.paths, "Files to sort, and folders to sort or restore")->required();
    app.footer("Exit codes: 0 the run completed; 1 the run ended early, a move log could not be written, another run "
               "held a folder, or a file could not be restored; 2 usage error or refused; 130 or 143 stopped by "
               "SIGINT or SIGTERM (the files in flight finish and every move made is recorded).");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        app.exit(e, out, err);
        return kExitUsage;
    }
    return -1;
}
