/*
 * Turns the command line into a filled CliOptions, or into an exit code with a message already
 * printed. The options are declared on a CLI11 parser that writes straight into the caller's
 * structure, and the parser then handles help, version and malformed arguments. After a successful
 * parse, a row of checks refuses values and combinations that the declarations let through. Errors
 * from both stages end in the same helper, so they share one layout and one exit code.
 */
#include "cli/cli_options.h"

#include "cli/exit_code.h"
#include "cli/messages.h"
#include "settings/sort_settings.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>
#include <regex>

namespace {

// Returns the exit code rather than void, so that a check can print its message and leave
// ParseCommandLine in a single return statement.
int UsageError(std::ostream& err, const std::string& message) {
    err << "quadrel-cli: " << message << '\n' << Tr("Run with --help for more information.") << '\n';
    return kExitUsage;
}

/// The parser's error in the user's language. CLI11 words its errors in English from a few fixed templates; each
/// one these options can meet is matched and worded anew, and any other keeps the parser's words after ours.
std::string ParseErrorText(const CLI::ParseError& error) {
    // regex_match has to cover the whole message, so a template that differs by one word falls
    // through to the last line. These patterns follow CLI11's English wording and need checking
    // whenever that library is updated.
    const std::string what = error.what();
    std::smatch part;
    // The captured "s" tells singular from plural: "argument was" leaves it empty and passes 1,
    // "arguments were" passes 2. The 2 only selects the plural form; it is not the real number of
    // arguments.
    if (std::regex_match(what, part, std::regex("The following argument(s?) (?:was|were) not expected: (.*)")))
        return Format(TrN("unknown option: %s", "unknown options: %s", part[1].length() == 0 ? 1 : 2),
                      part[2].str().c_str());
    // For example, "--suffixes: 1 required LIST missing" becomes "--suffixes needs a value".
    if (std::regex_match(what, part, std::regex("(\\S+): \\d+ required \\S+ missing")))
        return Format(Tr("%s needs a value"), part[1].str().c_str());
    // For example, "--stream: At Most 1 required but received 2" becomes "--stream may be given
    // only once".
    if (std::regex_match(what, part, std::regex("(\\S+): At Most \\d+ required but received \\d+")))
        return Format(Tr("%s may be given only once"), part[1].str().c_str());
    if (std::regex_match(what, part, std::regex("Could not convert: (\\S+) = (.*)")))
        return Format(Tr("%s takes no value, but was given \"%s\""), part[1].str().c_str(), part[2].str().c_str());
    if (std::regex_match(what, part, std::regex("(\\S+): too many inputs for a flag")))
        return Format(Tr("%s takes no value"), part[1].str().c_str());
    return Format(Tr("the arguments could not be read: %s"), what.c_str());
}

} // namespace

// Returns -1 when the run may go on, otherwise the code to exit with. The fields of options are
// bound by reference and filled during the parse, so after an error some of them may already be
// set and should not be used.
int ParseCommandLine(int argc, const char* const* argv, CliOptions& options, std::ostream& out, std::ostream& err) {
    CLI::App app{Tr("Sorts video files into WIDTH_HEIGHT sub-folders by picture size, logging every move so that "
                    "\"quadrel-cli --restore FOLDER\" can put each file back."),
                 "quadrel-cli"};
    auto formatter = std::make_shared<CLI::Formatter>();
    formatter->label("Usage", Tr("Usage"));
    formatter->label("OPTIONS", Tr("OPTIONS"));
    formatter->label("Positionals", Tr("Positionals"));
    formatter->column_width(26);
    app.formatter(formatter);
    // CLI11 copies these defaults into an option when it is added, so the group must be set before
    // the first flag is declared. An option added earlier would be listed under another heading.
    app.option_defaults()->group(Tr("Options"));
    app.set_help_flag("-h,--help", Tr("Print this help and exit"));
    // The name and version are joined as adjacent string literals, so QUADREL_VERSION must be
    // defined as a quoted string.
    app.set_version_flag("--version", "quadrel-cli " QUADREL_VERSION, Tr("Print the version and exit"));
    app.add_flag("--restore", options.restore,
                 Tr("Put the files of each FOLDER back from its move log (FILE arguments are still sorted)"));
    app.add_flag("--last", options.last,
                 Tr("With --restore: put back only the files the last run moved, to where that run found them; "
                    "repeat to step back run by run"));
    app.add_flag("--runs", options.runs,
                 Tr("List the runs recorded for each FOLDER, newest first: when, files moved, folder-name template"));
    app.add_flag("-y,--yes", options.yes, Tr("Go ahead without asking"));
    app.add_flag("-n,--dry-run", options.dryRun, Tr("Print every old -> new move the run would make; move nothing"));
    app.add_flag("-v,--verbose", options.verbose,
                 Tr("Print one old -> new line per move made, then each file left alone with its reason"));
    app.add_flag("-q,--quiet", options.quiet, Tr("Print errors only: no progress bar, no summary; not with -v"));
    app.add_flag("--json", options.json,
                 Tr("Print the result as one JSON document (UTF-8): every file with its outcome, and the counts"));
    app.add_flag("--wait", options.wait,
                 Tr("Wait while another run works on a folder, instead of leaving that folder alone"));
    app.add_option("--suffixes", options.suffixes,
                   Tr("Suffix list for this run, '|'-separated (default: the dialog's quadrel.ini, else \"*\")"))
        ->type_name("LIST");
    app.add_option("--files-from", options.filesFrom,
                   Tr("Read more paths from FILE, one a line; '-' reads them from standard input"))
        ->type_name("FILE");
    app.add_flag("-0,--null", options.nulSeparated,
                 Tr("The names of --files-from end with NUL, as find -print0 writes"));
    app.add_flag("--hidden", options.hidden,
                 Tr("Also walk folders whose names start with \".\" (such as .Trash-1000), which are passed by"));
    // An option that collects several values also takes the words after it by default. With that
    // turned off, "--exclude '*.tmp' ~/Videos" reads one pattern and leaves ~/Videos as a PATH;
    // more patterns need --exclude again.
    app.add_option("--exclude", options.exclude,
                   Tr("Pass by every folder and file whose name matches GLOB ('*' and '?', any case); repeatable"))
        ->type_name("GLOB")
        ->allow_extra_args(false);
    app.add_option("--max-depth", options.maxDepth,
                   Tr("Walk at most N folder levels below each FOLDER; 0 is the folder itself"))
        ->type_name("N");
    app.add_option("--folder-name", options.folderName,
                   Tr("Name the size folders by TEMPLATE from {width}, {height} and {class} (such as 1080p); '/' "
                      "nests folders (default: {width}_{height})"))
        ->type_name("TEMPLATE");
    app.add_flag("--displayed-size", options.displayedSize,
                 Tr("Use the size a video is shown at: sides swapped for a rotation of 90 or 270 degrees, the width "
                    "scaled by a non-square pixel aspect ratio"));
    app.add_option("--stream", options.stream,
                   Tr("Which picture of a file is measured: \"first\" (the first video stream) or \"main\" (the one "
                      "marked default, else the largest)"))
        ->type_name("WHICH");
    app.add_flag("--watch", options.watch,
                 Tr("Sort the FOLDERs, then keep watching them and sort every video that arrives once it is complete; "
                    "stop with Ctrl-C or SIGTERM"));
    // The range is checked during the parse and includes both ends, from 0 to 86400 seconds, which
    // is one day. A value outside it arrives as a ParseError and gets the general wording, with
    // CLI11's own text behind it.
    app.add_option("--settle", options.settle,
                   Tr("With --watch: how many seconds a file must stay unchanged before it is sorted (default 5)"))
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 86400.0));
    // The limit is written out as 64 in this text, while the check after the parse reads
    // kMostWorkers, so the two must be changed together.
    app.add_option("-j,--jobs", options.jobs,
                   Tr("Measure N files at a time (1 to 64); moves are still made one by one, in order"))
        ->type_name("N");
    // A name without dashes makes this a positional argument, which receives the words no option
    // claims. The empty type name keeps CLI11 from printing a type beside it in the help.
    app.add_option("PATH", options.paths, Tr("Files to sort, and folders to sort or restore"))->type_name("");
    // These codes are a promise to scripts, so a change to the exit codes has to be carried into
    // this text. The two blocks are looked up as separate messages and joined by a blank line.
    app.footer(Tr("Exit codes:\n"
                  "  0         everything was done\n"
                  "  1         some file could not be handled (a path missing, a move or a size\n"
                  "            folder failed, a file not restored, MediaInfo missing, a move log\n"
                  "            or the history line not written); the rest was done\n"
                  "  2         usage error, or refused or not confirmed; nothing was moved\n"
                  "  129, 130, 143\n"
                  "            stopped by SIGHUP (the terminal closed), SIGINT or SIGTERM; the\n"
                  "            files in flight finish and every move made is logged") +
               std::string("\n\n") +
               Tr("Examples:\n"
                  "  quadrel-cli -n ~/Videos\n"
                  "      show every move a sort would make, and make none\n"
                  "  quadrel-cli ~/Videos\n"
                  "      sort, after saying what will happen and asking\n"
                  "  quadrel-cli --restore ~/Videos\n"
                  "      undo: put every file back from the folder's move log\n"
                  "  quadrel-cli --restore --last ~/Videos\n"
                  "      undo only the last run; quadrel-cli --runs ~/Videos lists the runs\n"
                  "  find ~/Downloads -name '*.mp4' -print0 | quadrel-cli --files-from - -0 -y\n"
                  "      sort the files a search found, under their common parent folder\n"
                  "  quadrel-cli -n --json ~/Videos | jq '.counts'\n"
                  "      the outcome of every file as JSON, for scripts"));

    // Help and version requests also derive from ParseError, so their handlers must come first, or
    // they would be reported as usage errors. They return before the checks below, which is why
    // --help works without a PATH.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        return UsageError(err, ParseErrorText(e));
    }
    // From here on the first failing check decides the message, and later ones are not reached:
    // "-0" alone is told that no PATH was given, not that --files-from is missing.
    if (options.paths.empty() && !options.filesFrom)
        return UsageError(err, Tr("no PATH given, and no --files-from"));
    // One asks for more output, the other for less: which one wins would be a guess.
    if (options.verbose && options.quiet)
        return UsageError(err, Tr("-v (--verbose) and -q (--quiet) contradict each other; give one of them"));
    if (options.nulSeparated && !options.filesFrom)
        return UsageError(err, Tr("-0 needs --files-from"));
    // An option that was not given holds no value, so it is tested before it is read. The
    // comparison is exact: "Main" is refused.
    if (options.stream && *options.stream != "first" && *options.stream != "main")
        return UsageError(err, Format(Tr("--stream takes \"first\" or \"main\", not \"%s\""), options.stream->c_str()));
    // 0 is valid and means the folder itself, so only negative numbers are turned away.
    if (options.maxDepth && *options.maxDepth < 0)
        return UsageError(err, Tr("--max-depth needs a number of 0 or more"));
    if (options.jobs && (*options.jobs < 1 || *options.jobs > kMostWorkers))
        return UsageError(err, Format(Tr("--jobs needs a number from 1 to %d"), kMostWorkers));
    // A lone dash reaches the paths as an ordinary word. The dash of "--files-from -" is stored in
    // filesFrom and does not trip this check.
    if (std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end())
        return UsageError(err, Tr("'-' is no path; to read paths from standard input, use --files-from -"));
    if (options.watch && (options.restore || options.dryRun))
        return UsageError(err, Tr("--watch sorts; it goes with neither --restore nor --dry-run"));
    // This also rules out --runs with --last: without --restore it stops here, and with --restore
    // the next check refuses it.
    if (options.last && !options.restore)
        return UsageError(err, Tr("--last goes with --restore"));
    if (options.runs && (options.restore || options.watch))
        return UsageError(err, Tr("--runs only lists; it goes with neither --restore nor --watch"));
    // A negative value cannot be mistaken for one of the exit codes listed in the help, 0 among
    // them, so the caller can tell "go on" from "finished".
    return -1;
}
