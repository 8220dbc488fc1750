#pragma once

#include "run/run_result.h"

#include <optional>
#include <ostream>

/// The threads a run measures files on: the command line's count, else the settings file's, else 0, and each
/// sorting pass chooses from where its folder lies and what its files cost (run/worker_policy.h).
int ChosenWorkers(const std::optional<int>& jobs, int settingsWorkers);

/// -v: how many files each sorting pass measured at a time, and why. jobs: the command line's count, if given.
void PrintWorkers(std::ostream& out, const RunResult& result, const std::optional<int>& jobs);
