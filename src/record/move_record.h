#pragma once

#include "platform/file_error.h"
#include "platform/file_io.h"
#include "record/move_table.h"
#include "util/packed_bytes.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CFileOperations;

/// Bytes that few lines hold: a pointer's room while there are none, where a string would take four times that
/// in every line of a log.
class CRareBytes {
public:
    CRareBytes() = default;
    CRareBytes(const CRareBytes& other) { *this = other.str(); }
    CRareBytes(CRareBytes&&) noexcept = default;
    CRareBytes& operator=(const CRareBytes& other) { return *this = other.str(); }
    CRareBytes& operator=(CRareBytes&&) noexcept = default;
    CRareBytes& operator=(std::string bytes) {
        bytes_ = bytes.empty() ? nullptr : std::make_unique<std::string>(std::move(bytes));
        return *this;
    }
    CRareBytes& operator=(std::string_view bytes) { return *this = std::string(bytes); }

    bool empty() const { return bytes_ == nullptr; }
    const std::string& str() const { return bytes_ != nullptr ? *bytes_ : kNone; }
    bool starts_with(std::string_view prefix) const { return str().starts_with(prefix); }
    bool operator==(std::string_view bytes) const { return str() == bytes; }
    /// The bytes, taken out.
    std::string Take() {
        if (bytes_ == nullptr)
            return {};
        std::string bytes = std::move(*bytes_);
        bytes_.reset();
        return bytes;
    }

private:
    static inline const std::string kNone;
    std::unique_ptr<std::string> bytes_;
};

/// One line of a folder's move log as the record keeps it.
struct RecordLine {
    std::string old;     ///< where the file was before the first pass not yet restored (UTF-8)
    std::string present; ///< where the file is now (UTF-8)
    CRareBytes raw;      ///< the line's bytes when it could not be read as two paths; kept as it stands
};

/// The lines of a record file's bytes: each line split at "->" into two paths, held in UTF-8 like every path of
/// a pass, or kept as bytes when it cannot be read (or holds more than two paths). CR LF and LF end lines; a last line
/// without either counts; blank lines record nothing and go. A UTF-8 byte order mark at the start of content is no part
/// of the first line.
std::vector<RecordLine> ParseRecordLines(std::string_view content);

/// The bytes of a move log for lines, in table order: ascending old path, unreadable lines last in their order;
/// every line ends with CR LF. Read back with ParseRecordLines, they give the same lines.
std::string RecordBytes(std::vector<const RecordLine*> lines);
/// The same bytes for lines already in table order, a piece of about a mebibyte at a time. The pieces refer to
/// ordered and its lines, which must outlive them.
BytePieces LogPieces(const std::vector<const RecordLine*>& ordered);

/// One run of the record, a unit that can be undone alone: when it ended, how many files it moved, the folder-name
/// template it sorted by, and its moves in the order made, as paths relative to the folder.
struct RecordRun {
    std::int64_t time = 0; ///< seconds since the epoch
    std::uint64_t count = 0;
    std::string folderName; ///< UTF-8
    std::vector<std::pair<std::string, std::string>> moves;
};

/// The runs a record file's bytes hold, oldest first. A line that is neither a run's head nor a move of one, or
/// that lacks its line end, counts for nothing.
std::vector<RecordRun> ParseRuns(std::string_view content);
/// The bytes of one run, as ParseRuns reads them back.
std::string RunBytes(const RecordRun& run);
/// Whether the last run that content holds has exactly the moves of moveLines, lines "M <from>-><to>" as RunBytes
/// writes them, without parsing more than one line at a time.
bool LastRunMoves(std::string_view content, std::string_view moveLines);

/// The record of a folder's moves, the only way back: the move log "merrowin/log.log", the journal
/// "merrowin/journal.log" beside it, which holds every move of a sorting pass in flight (written before the move
/// is made), "merrowin/returns.log", which does the same for a restore, and the lock "merrowin/lock", which keeps
/// a second run out of the folder while one works on it. Beside them, "merrowin/runs.log" keeps each sorting pass
/// as a unit with its moves, and "merrowin/folders.log" every folder a pass made (written before it is made); both
/// name paths relative to the folder.
/// The lines of a log written while the folder had another path (renamed, moved, mounted elsewhere) are read for
/// the place where the folder is now; lines that name some other place stay as they are.
/// Opening folds a journal that a killed pass left behind into the log, so at any instant every file that moved
/// can be found from the record. A restore that takes every file back removes the record, and its folder, with the
/// lock held; a run that waited for that lock finds no record, as if there had been none. Every file is reached
/// through the pass's file operations.
class CMoveRecord {
public:
    /// folder: the real, clean path of the folder (system bytes).
    CMoveRecord(std::string folder, CFileOperations& files);
    ~CMoveRecord();
    CMoveRecord(const CMoveRecord&) = delete;
    CMoveRecord& operator=(const CMoveRecord&) = delete;

    /// Makes "merrowin" when it is missing (it must be a real folder, not a link or a file), takes the lock (waiting
    /// for it when wait is set), folds a left journal and reads the log. An error (EWOULDBLOCK when another run holds
    /// the folder, or the system's) names the file of the record it concerns: nothing may be moved then. Every error
    /// of the record names its file so. EILSEQ names the folder: its record was written while it had another path,
    /// and no line can hold its path now ("->", a line break), so its lines could never be written back.
    FileError OpenForSorting(bool wait);
    /// The same for a restore, which makes nothing: ENOENT when the folder has no record at all.
    FileError OpenForRestore(bool wait);

    /// Writes old->new to the journal, before the move is made, given the narrow forms of the two paths
    /// (Utf8ToNarrow: the pass has them at hand); EILSEQ when either is empty. The move must not be made when this
    /// fails.
    FileError Intend(std::string_view narrowFrom, std::string_view narrowTo);
    /// Writes old->present to the restore's own journal before the file at present goes back to old, so that a
    /// restore killed part-way loses no line and keeps none of a file that went back. Safe on several threads.
    FileError IntendReturn(const std::string& present, const std::string& old);
    /// Composes a move that happened into the lines, for Commit: a file logged O->X that moved X->Y is recorded
    /// O->Y. Paths are the system's bytes. Takes the same time whatever the number of lines.
    void Moved(const std::string& from, const std::string& to);
    /// Makes room for count more lines, as many as a pass may compose, so that they are not held twice while they
    /// grow.
    void Reserve(std::size_t count) { lines_.reserve(lines_.size() + count); }
    /// Writes the lines, with the moves composed, to the log in table order, and the pass's moves as a run with the
    /// given folder-name template; then the journal goes. On failure the journal stays, for the next run to fold.
    /// A record left without a line goes, with the empty folders the passes made.
    FileError Commit(const std::wstring& folderName = {});
    /// Writes folder (a path below the folder) to the record of the folders the passes made, before the pass makes
    /// it. Safe on several threads.
    FileError WillMakeFolder(const std::string& folder);

    /// When the record holds no move more, removes the rest of it, the lock and "merrowin" itself unless something
    /// else lies in it.
    void RemoveEmptyRecord();
    /// The runs of the record, oldest first (none for a log written before runs were kept).
    std::vector<RecordRun> Runs();
    /// Takes the last run out of the record.
    FileError DropLastRun();
    /// Removes every folder the passes made that is now empty, deepest first; a folder that holds anything, or one
    /// of kept (where lines still in the log point), stays. Each stays recorded, removed or not, until the record
    /// goes (an undo may make it again); one with something else in its place is forgotten.
    void RemoveMadeFolders(const std::set<std::string>& kept = {});
    /// The folder the log's lines were written for when that is not the folder (it was renamed, moved or mounted
    /// elsewhere since); empty otherwise.
    const std::string& writtenFor() const { return place_; }

    /// Removes the empty folders the passes made, or for a record that does not know them (written before it kept
    /// them), each of folders that lies right below the folder and is empty (never anything in one); then, when the
    /// record holds no move more (no log, journal or restore's journal), the rest of it, the lock and "merrowin"
    /// itself unless something else lies in it. The record must be open; it holds the lock until it is destroyed. A
    /// folder that cannot be removed, or one of kept, stays as it is.
    void RemoveEmptyFolders(const std::vector<std::string>& folders, const std::set<std::string>& kept = {});

    /// Spells every readable line's paths plainly (LexicallyNormal), so that a line written from another spelling
    /// of the folder names its files as this one does.
    void NormaliseLines();
    /// The lines of the log, in file order, as opened or committed.
    const std::vector<RecordLine>& Lines() const { return lines_; }
    /// Keeps only the lines for which keep is true: rewrites the log with them, or removes it when none is left.
    /// The record's lines are handed to taken afterwards (when given), so that their text need not be copied.
    template <typename Keep> FileError Retain(Keep keep, std::vector<RecordLine>* taken = nullptr) {
        Compact();
        std::vector<const RecordLine*> kept;
        for (const RecordLine& line : lines_) {
            if (keep(line))
                kept.push_back(&line);
        }
        std::string content = RecordBytes(std::move(kept));
        if (taken != nullptr)
            *taken = std::move(lines_);
        lines_.clear();
        return Finish(std::move(content));
    }

    /// Rewrites the log with every line edit keeps (edit may change a line, and returns false to drop it), or
    /// removes it when none is left; then the restore's journal goes.
    template <typename Edit> FileError Rewrite(Edit edit) {
        Compact();
        std::vector<const RecordLine*> kept;
        for (RecordLine& line : lines_) {
            if (edit(line))
                kept.push_back(&line);
        }
        std::string content = RecordBytes(std::move(kept));
        return Finish(std::move(content));
    }

    /// The path of the move log (system bytes).
    const std::string& logPath() const { return log_; }

private:
    FileError Open(bool wait, bool create);
    /// True when the log, the journal or the restore's journal is there.
    bool HoldsMoves();
    /// The same, or the record of the folders made.
    bool HoldsRecord();
    /// The lines of the record file at path, carried over to where the folder is now: wholly written for another
    /// place, they are read for this one. exists tells whether there is such a file.
    FileError ReadLines(const std::string& path, std::vector<RecordLine>& lines, bool& exists,
                        std::string* place = nullptr);
    /// Appends bytes, one run as RunBytes makes it, to the runs, unless the last run there has the same moves.
    FileError AddRun(std::string_view bytes);
    /// path relative to the folder, or empty when it does not lie strictly inside.
    std::string Relative(std::string_view path) const;
    /// True when path is the record's folder or lies in it: no move of a pass ever leads there.
    bool InRecordFolder(std::string_view path) const;
    /// Removes what moves across file systems that a killed run made left behind: temporary files, and a whole
    /// copy at the new place of a file whose source is still in place.
    void RemoveInterruptedMoves(const std::vector<RecordLine>& journal, const std::vector<RecordLine>& returns);
    FileError ReadLog();
    /// Composes the moves of a journal that a killed pass left into the lines: the same lines as the pass would
    /// have written, a line its file moved away from dropped, a line whose old place was taken since kept.
    FileError FoldJournal(std::vector<RecordLine> journal);
    FileError FoldReturns(const std::vector<RecordLine>& returns);
    /// Writes content as the log (removing it when empty), then lets the restore's journal go.
    FileError Finish(std::string content);
    std::vector<const RecordLine*> AllLines() const;
    /// Composes one move into the lines: a line whose present place the file now takes goes, and the first line
    /// whose file it is follows it (or a new line records it). Uses the index, which it makes when there is none.
    void Compose(std::string from, std::string to);
    /// Takes out the lines Compose dropped, and the index with them: positions change.
    void Compact();
    /// Replaces the log with content, or removes it when content is empty.
    FileError WriteContent(std::string content);
    /// Marks the journal with the log of ordered (lines in table order), then writes that log.
    FileError WriteLogAfterJournalMark(const std::vector<const RecordLine*>& ordered);
    /// Writes the log of ordered in pieces, or removes it when ordered is empty.
    FileError WriteLog(const std::vector<const RecordLine*>& ordered);

    CFileOperations& files_;
    std::string root_;
    std::string place_;
    std::string recordFolder_;
    std::string folders_;
    std::string runs_;
    std::mutex foldersLock_;
    /// The moves of the pass since open, relative to the folder, for its run: its lines as the runs hold them,
    /// packed as they come, since a pass holds them until it ends.
    CPackedBytes moves_;
    std::uint64_t moveCount_ = 0;
    std::string log_;
    std::string journal_;
    std::string returns_;
    std::mutex returnsLock_;
    int lock_ = -1;
    /// The readable lines by their present path, as positions in lines_, so that composing a move looks at the
    /// lines of its two paths only instead of every line. Made on the first Compose; any other change to lines_
    /// drops it.
    struct PresentHash {
        using is_transparent = void;
        const std::vector<RecordLine>* lines;
        std::size_t operator()(std::string_view present) const { return std::hash<std::string_view>{}(present); }
        std::size_t operator()(std::size_t at) const { return (*this)((*lines)[at].present); }
    };
    struct PresentEqual {
        using is_transparent = void;
        const std::vector<RecordLine>* lines;
        std::string_view Present(std::string_view present) const { return present; }
        std::string_view Present(std::size_t at) const { return (*lines)[at].present; }
        template <typename A, typename B> bool operator()(const A& a, const B& b) const {
            return Present(a) == Present(b);
        }
    };
    using PresentIndex = std::pmr::unordered_multiset<std::size_t, PresentHash, PresentEqual>;

    std::vector<RecordLine> lines_;
    /// The index holds an entry for every line a pass composes, and goes when the log is written: its entries are
    /// kept in blocks of their own, without a heap allocation each, and those blocks go back with it.
    std::pmr::unsynchronized_pool_resource indexMemory_;
    PresentIndex index_{0, PresentHash{&lines_}, PresentEqual{&lines_}, &indexMemory_};
    bool indexed_ = false;
    std::size_t dropped_ = 0; ///< lines Compose dropped that are still in lines_
};
