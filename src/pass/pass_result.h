#pragma once

#include "platform/file_error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// What became of one file of a pass.
enum class Outcome {
    Moved,          ///< sorted into its size folder
    NoVideoSize,    ///< the library could not open the file or found no width or height
    Unreadable,     ///< the file cannot be opened for reading (error says why): no size could be looked for
    UnloggableName, ///< the path (or its size folder's) holds "->", CR or LF, or has no narrow form
    LibraryMissing, ///< MediaInfo could not be loaded
    FolderFailed,   ///< a folder the move needed could not be made
    MoveFailed,     ///< the move itself failed (error says why)
    Restored,       ///< moved back to where the log says it was
    Unchanged,      ///< the log's two paths are the same: nothing to move
    Missing,        ///< nothing is at the present path the log names (or it is not a regular file)
    PlaceTaken,     ///< something lies at the old path already; nothing was replaced
    InPlace,        ///< sorting: the file lies in the size folder it belongs to already and stays
    NotRecorded,    ///< the move could not be written to the folder's record first, so it was not made
    Stopped,        ///< the run was stopped before the file was handled
    Refused,        ///< restore: the log line is not acted on (reason says why: outside the folder, say)
    Link,           ///< a file given by name is a symbolic link: links are never moved
    NotRegular,     ///< a file given by name is no regular file (a pipe, a device, a socket)
    NoCommonFolder, ///< the files given by name share no folder below the root, where their size folders would go
};

/// True for the outcomes that leave a file where it is although a move was asked for.
bool LeftAlone(Outcome outcome);

/// One file of a pass: where it was and where it went (or was to go).
struct FileOutcome {
    std::string from; ///< sorting: the path as found; restore: the present path from the log (system bytes)
    std::string to;   ///< sorting: the chosen target, empty when none was chosen; restore: the old path
    Outcome outcome = Outcome::Moved;
    FileError error;              ///< when a system call failed: why, and the path it concerns
    const char* reason = nullptr; ///< for Refused: why the line was not acted on
    /// Sorting: the picture size the file was measured at, from which its size folder's name was made; 0 when it
    /// was not measured (or a side is no number).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

enum class PassKind { Sorting, Restore };

/// How many files a sorting pass measured at a time, and why.
struct WorkerReport {
    bool given = true;          ///< a count chosen by the user (the command line or the settings file)
    bool remote = false;        ///< the folder lies on a network or user-space file system (the first guess)
    int first = 0;              ///< the count the pass started with
    int most = 0;               ///< the most it had at work at once
    int last = 0;               ///< the count it wanted at the end
    std::uint64_t measured = 0; ///< files whose cost the choice was made from
    int waitPercent = 0;        ///< the share of those files' time spent waiting for the storage
};

/// What one pass did.
struct PassResult {
    PassKind kind = PassKind::Sorting;
    std::string root;               ///< the folder of the pass: its real, clean path (system bytes)
    std::vector<FileOutcome> files; ///< in the order the pass was handed them (restore: log order)
    std::string recordPath;         ///< the move log the pass wrote or read, when it got that far
    std::string writtenFor; ///< the folder the log's lines were written for, when it was elsewhere then (system bytes)
    bool noRuns = false;    ///< restore of the last run: the record keeps no runs (written before it kept them)
    FileError recordError;  ///< the record could not be opened, written or removed: why, and the file it concerns
    /// Sorting: the folders below the pass's folder whose files could not be listed (none of them was handed to
    /// the pass), in walk order.
    std::vector<FileError> unlistedFolders;
    WorkerReport workers; ///< sorting: how many files were measured at a time
};

class CFileOperations;
class CMoveGate;
class CProgressInterface;
class CThreadGauge;

/// What every pass is handed by its run.
struct PassContext {
    CFileOperations& files;
    CProgressInterface* progress = nullptr;         ///< may be null
    int threads = 4;                                ///< the runner's thread count
    const std::atomic<bool>* stop = nullptr;        ///< once set, no further file is handed out
    bool waitForLock = false;                       ///< wait while another run works on the folder, instead of failing
    const std::atomic<bool>* stopWaiting = nullptr; ///< once set (as stop), a pass waiting for the folder gives up
    const CMoveGate* gate = nullptr; ///< while held, no move starts; with a gate, a stop ends the moves too
    CThreadGauge* gauge = nullptr;   ///< sorting: when set, grows or shrinks the thread count from what files cost
};

/// Opens a pass's record with open(wait). A pass that waits for its folder tries again every tenth of a second
/// while another run holds it, so that a stop (or stopWaiting) still ends the wait: ECANCELED then, for the file
/// waited for.
FileError OpenWhenFree(const PassContext& context, const std::function<FileError(bool wait)>& open);

/// Called before each move: waits while the context's gate is held, then says whether the move may start. With a
/// gate, once the run is stopped no new move starts and the file stays where it is (Stopped); without one, the
/// files already measured when the stop came are still moved.
bool MayStartMove(const PassContext& context);
