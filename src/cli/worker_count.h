#pragma once

#include "cli/path_intake.h"

#include <optional>

/// The threads a run measures files on: the command line's count, else the settings file's, else our choice for
/// where the paths lie.
int ChosenWorkers(const std::optional<int>& jobs, int settingsWorkers, const PathIntake& intake);
