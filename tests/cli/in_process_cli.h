#pragma once

#include "cli/run_cli.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <istream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

/// What one in-process run of the command line gave.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

/// The parts of the outside world a test chooses; the rest is the test's own folder.
struct CliWorld {
    std::istream* terminal = nullptr;
    bool errIsTerminal = false;
    CMediaInfoLibrary* library = nullptr;
    std::istream* input = nullptr; ///< standard input, for --files-from -
    int columns = 1000;            ///< the terminal's width: wide enough that no line of the question breaks
};

/// Runs quadrel-cli in this process with the arguments, its settings file (absent: the suffix list "*") and
/// history folder inside temp.
inline CliRun RunInProcess(const TempFolder& temp, std::vector<std::string> arguments, const CliWorld& world = {}) {
    arguments.insert(arguments.begin(), "quadrel-cli");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::ostringstream out;
    std::ostringstream err;
    CliEnvironment environment;
    environment.terminal = world.terminal;
    environment.input = world.input;
    environment.out = &out;
    environment.err = &err;
    environment.errIsTerminal = world.errIsTerminal;
    environment.columns = world.columns;
    environment.settingsFile = temp.wide("quadrel.ini");
    environment.historyFolder = temp.wide();
    environment.library = world.library;
    const int code = RunCli(static_cast<int>(argv.size()), argv.data(), environment);
    return {code, out.str(), err.str()};
}

/// The "old -> new" lines of an output, sorted: which moves were made, whatever the order they are listed in.
inline std::multiset<std::string> MoveLines(const std::string& out) {
    std::multiset<std::string> moves;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" -> ") != std::string::npos)
            moves.insert(line);
    }
    return moves;
}

/// The output up to the time taken, which differs from run to run.
inline std::string BeforeTime(const std::string& out) {
    return out.substr(0, out.find("Time taken: "));
}
