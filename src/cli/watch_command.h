#pragma once

#include "cli/command.h"

/// quadrel-cli --watch FOLDER...: sorts the folders, after the question, then keeps sorting what arrives in them
/// until a stop signal, saying what it does on the environment's streams: with -v each move, with --json one JSON
/// object a pass, one a line. Ends with 0 once stopped, 1 when a folder given cannot be watched or no longer is the
/// one watched, 2 when files were named (only folders can be watched).
class CWatchCommand final : public CCommand {
public:
    using CCommand::CCommand;
    int Execute() override;

private:
    /// The watch itself, once confirmed.
    int Watch();
};
