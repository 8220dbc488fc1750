#pragma once

#include "cli/run_command.h"

/// quadrel-cli PATH...: sorts the files and folders given into size folders, after the question.
class CSortCommand final : public CRunCommand {
public:
    using CRunCommand::CRunCommand;
    int Execute() override;
};
