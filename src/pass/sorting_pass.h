#pragma once

#include "media/media_info.h"
#include "pass/folder_name.h"
#include "pass/pass_result.h"
#include "record/move_record.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CMediaInfoLibrary;

/// How a sorting pass measures its files and names the size folders.
struct SortingChoices {
    std::wstring folderName = kDefaultFolderName; ///< a template CheckFolderName accepts; '/' nests folders
    MeasureChoice measure{};                      ///< which picture is measured, and how
};

/// One sorting pass over one folder: measures each file and moves it into its size folder below root (named by the
/// choices' template, root/WIDTH_HEIGHT by default) under a free name,
/// each move written to the folder's record before it is made. Owns its root, its record and the lock of its
/// workers.
///
/// Paths are the system's bytes: the root is a real, clean absolute path and every file lies below it. Files are
/// measured in parallel, but free names are taken and moves made in the order of the file list, so the same tree
/// always gives the same moves, whatever the number of workers and their timing, and a dry run shows exactly the
/// moves of the real one.
class CSortingPass {
public:
    CSortingPass(std::string root, const PassContext& context, CMediaInfoLibrary& library, SortingChoices choices = {});

    /// Opens the folder's record (nothing moves when it cannot be written, or another run holds it), sorts files on
    /// the context's threads, then adds the moves to the move log. When the pass had to wait for another run to let
    /// go of the folder, the files are those of listAgain (when given), asked once the folder is held, for that run
    /// may have moved them. The result holds one outcome per file, in list order; a file that is gone by its turn
    /// is left alone with the reason the system gives.
    PassResult Run(std::vector<std::string> files, const std::function<std::vector<std::string>()>& listAgain = {});

    /// The worker: measures the number-th file of the pass, then makes size folders, takes free names and moves
    /// files in list order as far as they are measured. Returns 0 when the file reached its move step, -1 when it
    /// was left alone before it.
    int SortOneFile(const std::string& path, const std::string& second, const std::uint64_t& number);

private:
    /// Where a file of the pass stands. Kept small: a pass holds one per file.
    struct Item {
        enum class State : std::uint8_t { Waiting, Ready, Done } state = State::Waiting;
        std::uint32_t sizeFolder = 0; ///< set once Ready: its place in sizeFolders_
        std::uint64_t number = 0;     ///< set once moved: the number added to the stem of its name (0 for none)
    };
    /// A size folder of the pass: its path, and that path's narrow form for the journal's lines, each made once.
    struct SizeFolder {
        FolderNameProblem problem = FolderNameProblem::None; ///< what is wrong with the folder's name
        std::string path;
        std::string narrow;   ///< empty when no line of the log can hold the path
        bool present = false; ///< found or made by the placing worker in this pass; by it only
    };

    /// Marks the number-th file Ready (with its size folder) or Done; then, unless another worker is placing,
    /// places every file, in list order, up to the first that is still being measured. The outcome's from is left
    /// to Run, which has the path.
    /// A Ready file comes with its path's narrow form, which its move's journal line is made of.
    int Finish(std::uint64_t number, FileOutcome outcome, Item::State state, std::uint32_t sizeFolder = 0,
               std::string narrow = {}, int result = -1);
    /// The place in sizeFolders_ of the size folder named folderName, made the first time it is asked for.
    std::uint32_t SizeFolderFor(const std::wstring& folderName);
    /// Places the files from next_ on that are ready; with untilEnd, skips those never measured. Called holding
    /// stateLock_ through lock, by one worker at a time; the lock is let go while a file is placed.
    void PlaceReady(std::unique_lock<std::mutex>& lock, bool untilEnd);
    /// Makes the size folder, takes a free name in it, records the move and makes it. By the placing worker only.
    void Place(std::size_t index, SizeFolder& folder, const std::string& narrow);
    /// Makes folder and any missing folder above it below the root, each recorded before it is made, unless the
    /// pass found or made it before. On failure, failure says whether the record or the folder failed. By the
    /// placing worker only.
    FileError MakeSizeFolder(SizeFolder& folder, Outcome& failure);
    /// Gives the record every move made and each moved file's outcome its target, in the order of the moves. On
    /// the pass's own thread, once no file is being measured.
    void RecordMoves();
    /// The first free name for the file in folder, or the lookup's error; number is the one added to its stem (0
    /// for none). By the placing worker only.
    FileError FreeName(const std::string& folder, const std::string& path, std::string& target, std::uint64_t& number);

    const std::string root_;
    const PassContext context_;
    CMediaInfoLibrary& library_;
    const SortingChoices choices_;
    /// The root lies where every read waits for a peer (a network share, a FUSE mount): small files are read in
    /// one request for the library, too.
    bool roundTrips_ = false;
    CMoveRecord record_;
    /// Guards the items' states, next_, the size folders and placing_. A worker holds it only to mark its file or
    /// to look at the next one, never while a file is measured or moved, so no worker waits for a move.
    std::mutex stateLock_;
    bool placing_ = false; ///< a worker is placing files: the others leave their ready files to it
    std::vector<std::string> files_;
    std::vector<Item> items_;
    /// The size folders of the pass, each once: a pass has a few of them, and many files each. A deque, so that
    /// the placing worker's folder stays where it is while other workers add theirs.
    std::deque<SizeFolder> sizeFolders_;
    std::map<std::wstring, std::uint32_t> sizeFolderNumbers_; ///< each folder name's place in sizeFolders_
    /// The narrow forms of the paths of the files that are Ready, by number, until they are placed.
    std::unordered_map<std::uint64_t, std::string> readyNarrow_;
    std::size_t next_ = 0; ///< the first file not yet placed
    /// The last number tried per size folder, stem and extension: names found taken stay taken during the pass,
    /// so the search goes on from there instead of testing every candidate again for each file.
    std::map<std::string, std::uint64_t> lastNumber_;
    std::vector<FileOutcome> outcomes_;
    FileError intentError_; ///< the first failure to record a move; written by the placing worker
    FileError folderError_; ///< the first failure to record a folder about to be made; by the placing worker
};
