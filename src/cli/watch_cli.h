#pragma once

#include "cli/cli_options.h"
#include "cli/path_intake.h"
#include "cli/run_cli.h"
#include "pass/sorting_pass.h"
#include "run/file_discovery.h"

#include <string>
#include <vector>

class CMediaInfoLibrary;

/// quadrel-cli --watch: sorts the folders of intake, then keeps sorting what arrives in them until a stop signal,
/// saying what it does on the environment's streams: with -v each move, with --json one JSON object a pass, one a
/// line. Returns 0 once stopped, 1 when no folder could be watched, 2 when files were named (only folders can be
/// watched). Files are measured on workers threads.
int WatchFromCli(const CliOptions& options, const PathIntake& intake, const std::vector<std::wstring>& suffixes,
                 const DiscoveryOptions& discovery, const SortingChoices& sorting, int workers,
                 CMediaInfoLibrary& library, const CliEnvironment& environment);
