#pragma once

#include "cli/run_command.h"

/// quadrel-cli --restore PATH...: puts the files of each folder given back from its move log; files given are
/// sorted, as the dialog's upper field is.
class CRestoreCommand final : public CRunCommand {
public:
    using CRunCommand::CRunCommand;
    int Execute() override;
};
