#pragma once

#include "cli/command.h"

/// quadrel-cli --runs FOLDER...: lists the runs each folder's record keeps, newest first, as text or as one JSON
/// document. Files named are no folders, and have no record of their own: they are skipped, and so the exit code
/// is 1, as for a folder whose record cannot be read.
class CRunsCommand final : public CCommand {
public:
    using CCommand::CCommand;
    int Execute() override;
};
