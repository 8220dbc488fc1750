#pragma once

#include "restore/move_table.h"
#include "restore/pass_result.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// One restore pass over one folder: reads the folder's move log and moves every file it records back to where
/// it was, never replacing anything. A file whose old place is the present place of another logged file goes
/// back after that file, so chains of renames unwind in order. Owns its folder and its move table.
class CRestorePass {
public:
    CRestorePass(std::wstring folder, const PassContext& context);

    /// Restores the folder, then rewrites its log with the lines of the files that stayed (or removes it when
    /// every file went back). Only lines whose two paths lie inside the folder are acted on. Nothing happens when
    /// the folder or its record is missing. The result holds one outcome per file the log records, in log order,
    /// then the lines refused.
    PassResult Run();

    /// The worker: moves the file at path back to the old path the table records for it. Returns -1 when a folder
    /// it needed could not be made, 0 otherwise.
    int RestoreOneFile(const std::wstring& path, const std::wstring& second, const std::uint64_t& number);

private:
    bool WaitsForAnother(const MoveMap::value_type& entry) const;
    void MoveBackWaitingFiles();
    FileOutcome& Slot(const std::wstring& path);

    const std::wstring folder_;
    const PassContext context_;
    MoveMap moveTable_;
    std::vector<FileOutcome> outcomes_;
    std::vector<FileOutcome> refused_;
    std::map<std::wstring, std::size_t, Utf16Less> slots_;
};
