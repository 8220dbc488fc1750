#pragma once

#include "pass/pass_result.h"
#include "record/move_record.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// What a restore takes back: every file the record holds, or only those the last run of the record moved.
enum class RestoreScope { Everything, LastRun };

/// One restore pass over one folder: reads the folder's move log and moves every file it records back to where
/// it was, never replacing anything. A file whose old place is the present place of another logged file goes
/// back after that file, so chains of renames unwind in order. Owns its folder and what it learns of the log.
class CRestorePass {
public:
    /// folder: the real, clean path of the folder (system bytes).
    CRestorePass(std::string folder, const PassContext& context, RestoreScope scope = RestoreScope::Everything);

    /// Restores the folder, then rewrites its log with the lines of the files that stayed (or removes it when
    /// every file went back). Only lines whose two paths lie inside the folder are acted on. Nothing happens when
    /// the folder or its record is missing. The result holds one outcome per file the log records, in log order,
    /// then the lines refused.
    PassResult Run();
    /// Puts back the files the last run of the record moved that are still where it put them, each to where that
    /// run found it, and takes the run out of the record; the earlier runs' moves stay recorded. The result holds
    /// one outcome per move of the run that the log still records, last move first.
    PassResult RunLast(CMoveRecord& record, PassResult result);

    /// The worker: moves the number-th file of the pass back to its old place. Returns -1 when a folder it needed
    /// could not be made, 0 otherwise.
    int RestoreOneFile(const std::string& path, const std::string& second, const std::uint64_t& number);

private:
    /// One file the log records, found through the first line that names its present place. The log's text is
    /// not copied: a large log costs its own size and little more.
    struct Entry {
        std::uint32_t line = 0;
        Outcome outcome = Outcome::Stopped;
    };

    const RecordLine& LineOf(std::size_t entry) const { return (*lines_)[entries_[entry].line]; }
    bool WaitsForAnother(std::size_t entry) const;
    /// Puts the files of work_ back on threads, with the pass's progress; then, when thenWaiting and the pass was not
    /// stopped, the files that waited for another to leave their place.
    void ReturnWork(int threads, bool thenWaiting);
    void MoveBackWaitingFiles();
    int Restore(std::size_t entry);

    const std::string folder_;
    const PassContext context_;
    const RestoreScope scope_;
    /// Undoing the last run: where each entry goes back to (the line's old path otherwise).
    std::vector<std::string> targets_;
    const std::vector<RecordLine>* lines_ = nullptr;
    CMoveRecord* record_ = nullptr;
    std::unordered_map<std::string_view, std::uint32_t> byPresent_;
    std::vector<Entry> entries_;
    /// Why the entries that failed failed, by entry: few fail, and a log may hold a great many lines.
    std::mutex errorsLock_;
    std::unordered_map<std::size_t, FileError> errors_;
    /// Keeps why entry failed.
    void Failed(std::size_t entry, FileError error);
    /// Why entry failed, taken out of errors_; no error when it did not.
    FileError TakeError(std::size_t entry);
    std::vector<std::uint32_t> work_;
    std::vector<std::pair<std::uint32_t, const char*>> refused_;
};
