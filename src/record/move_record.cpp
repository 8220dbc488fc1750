#include "record/move_record.h"

#include "platform/file_io.h"
#include "platform/file_operations.h"
#include "record/interrupted_move.h"
#include "record/move_log.h"
#include "record/record_place.h"
#include "record/restore_line.h"
#include "util/encoding.h"
#include "util/path.h"
#include "util/strings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <utility>

namespace {

/// True when a log line can name paths below folder: the log splits lines at "->" and line ends, and stores text in
/// its narrow form.
bool LinesCanName(std::string_view folder) {
    const bool control = std::any_of(folder.begin(), folder.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
    return !control && folder.find("->") == std::string_view::npos && !Utf8ToNarrow(folder).empty();
}

/// The UTF-8 byte order mark, which an editor may put at the start of a log it saves.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// The start of the journal's last line once its moves are composed into a log about to be written.
constexpr std::string_view kFoldedMark = "folded into log ";

/// The journal line that marks the log content: its length and FNV-1a hash.
class CFoldedMark {
public:
    void Add(std::string_view bytes) {
        for (const char c : bytes) {
            hash_ ^= static_cast<unsigned char>(c);
            hash_ *= 1099511628211ULL;
        }
        size_ += bytes.size();
    }
    std::string Line() const {
        return std::string(kFoldedMark) + std::to_string(size_) + " " + std::to_string(hash_) + "\r\n";
    }

private:
    std::uint64_t hash_ = 14695981039346656037ULL;
    std::size_t size_ = 0;
};

std::string FoldedMark(std::string_view log) {
    CFoldedMark mark;
    mark.Add(log);
    return mark.Line();
}

/// The mark of a log by its lines as the record holds them, in table order: each line's UTF-8 text, a kept line's
/// bytes as they stand, each with its CR LF. Made without the log's narrow form, so that a commit makes that form
/// once, as it writes it; for a log of ASCII lines it is the mark of its bytes.
std::string FoldedMark(const std::vector<const RecordLine*>& ordered) {
    CFoldedMark mark;
    for (const RecordLine* line : ordered) {
        if (!line->raw.empty()) {
            mark.Add(line->raw.str());
        } else {
            mark.Add(line->old);
            mark.Add("->");
            mark.Add(line->present);
        }
        mark.Add("\r\n");
    }
    return mark.Line();
}

/// True when content may be a record this program wrote: its lines are narrow text, which never holds a NUL byte,
/// while a video's bytes nearly always do. A file of the user's under a record's name is never read as one, nor
/// written or removed as one.
bool MayBeRecord(std::string_view content) {
    return content.find('\0') == std::string_view::npos;
}

/// True when name is that of the new file a replacement of the log, the runs or the folders made writes beside it.
bool IsReplacementLeftover(std::string_view name) {
    return IsReplacementOf(name, "log.log") || IsReplacementOf(name, "runs.log") ||
           IsReplacementOf(name, "folders.log");
}

/// Lines in table order: ascending old path, unreadable lines last in their order.
std::vector<const RecordLine*> InTableOrder(std::vector<const RecordLine*> lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const RecordLine* a, const RecordLine* b) {
        const bool aRead = a->raw.empty() || !a->old.empty();
        const bool bRead = b->raw.empty() || !b->old.empty();
        if (aRead != bRead)
            return aRead;
        return aRead && Utf16Less{}(a->old, b->old);
    });
    return lines;
}

/// The folder a move log belongs to: its path without "/merrowin/log.log".
std::string RootOf(const std::string& log) {
    const std::string folder = log.substr(0, log.size() - std::string_view("/merrowin/log.log").size());
    return folder.empty() ? std::string("/") : folder;
}

} // namespace

std::vector<RecordLine> ParseRecordLines(std::string_view content) {
    std::vector<RecordLine> lines;
    if (content.starts_with(kByteOrderMark))
        content.remove_prefix(kByteOrderMark.size());
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view bytes = content.substr(0, end);
        if (end != std::string_view::npos && bytes.ends_with('\r'))
            bytes.remove_suffix(1);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (bytes.empty())
            continue;
        RecordLine line;
        // "->" and the line's end are never part of a longer sequence of the narrow form: the line is read whole
        // and split in UTF-8. A line holding a NUL has no UTF-8 form and is kept as it stands.
        const std::string text = NarrowToUtf8(bytes);
        const std::size_t arrow = text.find("->");
        if (text.empty() || arrow == std::string::npos) {
            line.raw = std::string(bytes);
        } else {
            const std::size_t second = text.find("->", arrow + 2);
            line.old = text.substr(0, arrow);
            line.present = text.substr(arrow + 2, second == std::string::npos ? std::string::npos : second - arrow - 2);
            // Pieces beyond the second record nothing, but the line must go back to the log as it stood.
            if (second != std::string::npos)
                line.raw = std::string(bytes);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

std::string LineBytes(const RecordLine& line) {
    if (!line.raw.empty())
        return line.raw.str() + "\r\n";
    return Utf8ToNarrow(line.old + "->" + line.present) + "\r\n";
}

} // namespace

CMoveRecord::CMoveRecord(std::string folder, CFileOperations& files)
    : files_(files), recordFolder_(std::move(folder)), log_(MoveLogPath(recordFolder_)) {
    recordFolder_ = log_.substr(0, log_.size() - std::string_view("/log.log").size());
    root_ = RootOf(log_);
    journal_ = recordFolder_ + "/journal.log";
    returns_ = recordFolder_ + "/returns.log";
    folders_ = recordFolder_ + "/folders.log";
    runs_ = recordFolder_ + "/runs.log";
}

CMoveRecord::~CMoveRecord() {
    files_.Unlock(lock_);
}

FileError CMoveRecord::OpenForSorting(bool wait) {
    return Open(wait, true);
}

FileError CMoveRecord::OpenForRestore(bool wait) {
    return Open(wait, false);
}

FileError CMoveRecord::Open(bool wait, bool create) {
    if (FileError error{CheckPathNames(log_), log_})
        return error;
    // A run that held the folder may remove the whole record as it lets go, lock included, while this one waits:
    // a sorting pass then makes it anew, and a restore finds none.
    const std::string lockPath = recordFolder_ + "/lock";
    FileError locked{ENOENT, recordFolder_};
    for (int attempt = 0; attempt < 100 && locked.code == ENOENT; ++attempt) {
        switch (files_.Lookup(recordFolder_)) {
        case EntryKind::Folder:
            break;
        case EntryKind::Missing:
            if (!create)
                return {ENOENT, recordFolder_};
            if (FileError error = files_.CreateFolder(recordFolder_))
                return error;
            break;
        case EntryKind::File:
            return {ENOTDIR, recordFolder_};
        case EntryKind::Other:
            // A link in the record's place could lead the record, and the files it names, anywhere.
            return {ELOOP, recordFolder_};
        }
        if (!create && !HoldsRecord()) {
            // A restore stopped as it took its record away may have left the record's folder empty, or its lock
            // alone: they go too, under the lock, unless another run holds it.
            int held = -1;
            if (!files_.Lock(lockPath, false, held)) {
                if (!HoldsRecord())
                    RemoveEmptyRecord();
                files_.Unlock(held);
            }
            return {ENOENT, recordFolder_};
        }
        locked = files_.Lock(lockPath, wait, lock_);
        // The lock's file went with its folder meanwhile: the folder is what is missing.
        if (locked.code == ENOENT)
            locked.path = recordFolder_;
    }
    if (locked)
        return locked;
    if (!create && !HoldsRecord()) {
        // The run waited for removed the record: none is left, and this one leaves nothing of its own behind.
        RemoveEmptyRecord();
        return {ENOENT, recordFolder_};
    }
    // A run killed while it replaced the log, the runs or the folders made left the new file half written beside
    // it; the file itself is whole.
    for (const CFileOperations::Entry& entry : files_.List(recordFolder_)) {
        const std::string path = recordFolder_ + "/" + entry.name;
        std::string content;
        if (!entry.isFolder && IsReplacementLeftover(entry.name) && !files_.ReadFile(path, content) &&
            MayBeRecord(content))
            files_.RemoveFile(path);
    }
    if (FileError error = ReadLog())
        return error;
    // Each file of the record is carried over on its own: a run killed while the folder had one path and opened
    // again under another may have left a log and a journal written for different places.
    std::vector<RecordLine> journal;
    std::vector<RecordLine> returns;
    bool journalThere = false;
    bool returnsThere = false;
    std::string journalPlace;
    if (FileError error = ReadLines(journal_, journal, journalThere, &journalPlace))
        return error;
    if (FileError error = ReadLines(returns_, returns, returnsThere))
        return error;
    if (place_.empty())
        place_ = journalPlace;
    RemoveInterruptedMoves(journal, returns);
    if (journalThere) {
        if (FileError error = FoldJournal(std::move(journal)))
            return error;
    }
    if (returnsThere) {
        if (FileError error = FoldReturns(returns))
            return error;
    }
    return {};
}

FileError CMoveRecord::ReadLines(const std::string& path, std::vector<RecordLine>& lines, bool& exists,
                                 std::string* place) {
    lines.clear();
    exists = files_.Lookup(path) != EntryKind::Missing;
    if (!exists)
        return {};
    std::string content;
    if (FileError error = files_.ReadFile(path, content))
        return error;
    if (!MayBeRecord(content))
        return {EBADMSG, path};
    lines = ParseRecordLines(content);
    const std::string found = PlaceOfLines(lines, root_);
    // Read for a folder whose path no line can hold, the lines could never be written back.
    if (!found.empty() && !LinesCanName(root_))
        return {EILSEQ, root_};
    RelocateLines(lines, found, root_);
    if (place != nullptr)
        *place = found;
    return {};
}

bool CMoveRecord::HoldsMoves() {
    return files_.Lookup(log_) != EntryKind::Missing || files_.Lookup(journal_) != EntryKind::Missing ||
           files_.Lookup(returns_) != EntryKind::Missing;
}

bool CMoveRecord::HoldsRecord() {
    // A record that goes a file at a time may have been stopped with only its runs left: they are its own still,
    // and go with the next restore.
    return HoldsMoves() || files_.Lookup(folders_) != EntryKind::Missing || files_.Lookup(runs_) != EntryKind::Missing;
}

std::string CMoveRecord::Relative(std::string_view path) const {
    const std::size_t cut = root_ == "/" ? 1 : root_.size() + 1;
    if (path.size() <= cut || !path.starts_with(root_) || path[cut - 1] != '/')
        return {};
    return std::string(path.substr(cut));
}

bool CMoveRecord::InRecordFolder(std::string_view path) const {
    return path == recordFolder_ || (path.starts_with(recordFolder_) && path[recordFolder_.size()] == '/');
}

void CMoveRecord::RemoveInterruptedMoves(const std::vector<RecordLine>& journal,
                                         const std::vector<RecordLine>& returns) {
    // A move across file systems copies the file into a temporary one beside its new place, links that in, and
    // only then removes the source. A run killed on the way left the temporary file, or a whole copy beside the
    // source that is still there: both go, and the file is where the move began, exactly once.
    auto clean = [&](const std::vector<RecordLine>& lines, bool returning) {
        for (const RecordLine& line : lines) {
            const std::string& old = line.old;
            const std::string& present = line.present;
            if (!line.raw.empty() || Relative(old).empty() || Relative(present).empty() || InRecordFolder(old) ||
                InRecordFolder(present))
                continue;
            // A sorting pass moves old to present; a restore moves present back to old.
            const std::string& from = returning ? present : old;
            const std::string& to = returning ? old : present;
            RemoveMoveLeftover(files_, from, to);
            RemoveCopyOfSource(files_, from, to);
        }
    };
    clean(journal, false);
    clean(returns, true);
}

FileError CMoveRecord::FoldReturns(const std::vector<RecordLine>& returns) {
    Compact();
    // A restore killed part-way: the files that went back before it died lose their lines, as they would have; a
    // file that an undo of the last run took back to where that run found it is recorded there.
    std::map<std::string, std::string> back;
    for (const RecordLine& line : returns) {
        if (!line.old.empty() && !line.present.empty() && !Relative(line.old).empty() &&
            !Relative(line.present).empty() && files_.Lookup(line.old) == EntryKind::File &&
            files_.Lookup(line.present) == EntryKind::Missing)
            back.emplace(line.present, line.old);
    }
    std::erase_if(lines_, [&](RecordLine& line) {
        auto entry = back.find(line.present);
        if (!line.raw.empty() || entry == back.end())
            return false;
        if (entry->second == line.old)
            return true;
        line.present = entry->second;
        return false;
    });
    if (FileError error = WriteContent(RecordBytes(AllLines())))
        return error;
    return files_.RemoveFile(returns_);
}

FileError CMoveRecord::IntendReturn(const std::string& present, const std::string& old) {
    const std::string line = Utf8ToNarrow(old + "->" + present);
    if (line.empty())
        return {EILSEQ, returns_};
    std::lock_guard lock(returnsLock_);
    return files_.Append(returns_, line + "\r\n");
}

std::vector<const RecordLine*> CMoveRecord::AllLines() const {
    std::vector<const RecordLine*> lines;
    lines.reserve(lines_.size());
    for (const RecordLine& line : lines_)
        lines.push_back(&line);
    return lines;
}

FileError CMoveRecord::ReadLog() {
    dropped_ = 0;
    Compact();
    lines_.clear();
    switch (files_.Lookup(log_)) {
    case EntryKind::Missing:
        return {};
    case EntryKind::File:
        break;
    default:
        return {EINVAL, log_};
    }
    std::string content;
    if (FileError error = files_.ReadFile(log_, content))
        return error;
    if (!MayBeRecord(content))
        return {EBADMSG, log_};
    lines_ = ParseRecordLines(content);
    place_ = PlaceOfLines(lines_, root_);
    if (!place_.empty() && !LinesCanName(root_))
        return {EILSEQ, root_};
    RelocateLines(lines_, place_, root_);
    return {};
}

FileError CMoveRecord::FoldJournal(std::vector<RecordLine> journal) {
    // A journal that ends in the mark of the log it was folded into, when that log is in place, is in it already:
    // the run that folded it stopped before the journal went.
    bool folded = false;
    if (!journal.empty() && journal.back().raw.starts_with(kFoldedMark)) {
        std::string log;
        if (files_.Lookup(log_) == EntryKind::File && files_.ReadFile(log_, log))
            log.clear();
        // The mark of a log's lines, or of its bytes as an earlier version marked it.
        const std::string mark = journal.back().raw.str() + "\r\n";
        if (mark == FoldedMark(log)) {
            folded = true;
        } else {
            const std::vector<RecordLine> lines = ParseRecordLines(log);
            std::vector<const RecordLine*> inOrder;
            for (const RecordLine& line : lines)
                inOrder.push_back(&line);
            folded = mark == FoldedMark(inOrder);
        }
    }
    if (folded)
        journal.clear();
    RecordRun run;
    for (const RecordLine& line : journal) {
        if (!line.raw.empty() || line.old.empty() || line.present.empty())
            continue;
        // The move counts only when it happened: the file is at its new place. Its old place may have been taken
        // by another file since; the one that moved is still found through the line, and goes back once that
        // place is free again. A line for some other place is never looked at.
        std::string from = Relative(line.old);
        std::string to = Relative(line.present);
        if (from.empty() || to.empty() || files_.Lookup(line.present) != EntryKind::File)
            continue;
        Compose(line.old, line.present);
        run.moves.emplace_back(std::move(from), std::move(to));
    }
    Compact();
    if (!folded) {
        // The killed pass is a run of its own, unless it got as far as recording itself.
        if (!run.moves.empty()) {
            run.time = static_cast<std::int64_t>(std::time(nullptr));
            run.count = run.moves.size();
            if (FileError error = AddRun(RunBytes(run)))
                return error;
        }
        if (FileError error = WriteLogAfterJournalMark(InTableOrder(AllLines())))
            return error;
    }
    return files_.RemoveFile(journal_);
}

FileError CMoveRecord::AddRun(std::string_view bytes) {
    std::string content;
    if (files_.Lookup(runs_) == EntryKind::File && !files_.ReadFile(runs_, content) &&
        LastRunMoves(content, bytes.substr(std::min(bytes.size(), bytes.find('\n') + 1))))
        return {};
    return files_.Append(runs_, bytes);
}

std::vector<RecordRun> CMoveRecord::Runs() {
    std::string content;
    if (files_.Lookup(runs_) != EntryKind::File || files_.ReadFile(runs_, content))
        return {};
    return ParseRuns(content);
}

FileError CMoveRecord::DropLastRun() {
    std::vector<RecordRun> runs = Runs();
    if (runs.empty())
        return {};
    runs.pop_back();
    std::string content;
    for (const RecordRun& run : runs)
        content += RunBytes(run);
    if (content.empty()) {
        FileError error = files_.RemoveFile(runs_);
        return error.code == ENOENT ? FileError() : error;
    }
    return files_.ReplaceFile(runs_, std::move(content));
}

FileError CMoveRecord::WillMakeFolder(const std::string& folder) {
    const std::string relative = Relative(folder);
    if (relative.empty() || relative.find_first_of("\r\n") != std::string::npos)
        return {EINVAL, folder};
    std::lock_guard lock(foldersLock_);
    return files_.Append(folders_, relative + "\n");
}

void CMoveRecord::RemoveMadeFolders(const std::set<std::string>& kept) {
    std::string content;
    if (files_.Lookup(folders_) != EntryKind::File || files_.ReadFile(folders_, content))
        return;
    std::set<std::string> made;
    for (std::size_t start = 0; start < content.size();) {
        const std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            break; // a line without its end was being written: its folder was not made yet
        const std::string_view relative = std::string_view(content).substr(start, end - start);
        start = end + 1;
        // Only a plain path below the folder, never the record's own folder: the file is ours, but not trusted.
        const std::string folder = root_ == "/" ? "/" + std::string(relative) : root_ + "/" + std::string(relative);
        if (!relative.empty() && LexicallyNormal(folder) == folder && !Relative(folder).empty() &&
            folder != recordFolder_ && !folder.starts_with(recordFolder_ + "/"))
            made.insert(folder);
    }
    // Deepest first, so that a nested folder emptied goes before the folder that held it.
    std::vector<std::string> order(made.begin(), made.end());
    std::stable_sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    std::string stay;
    for (const std::string& folder : order) {
        // Something else in its place is no longer a folder the passes made. One removed, here or by hand, stays
        // named while the record holds moves: an undo may make it again on its way back, and must then remove it.
        const EntryKind kind = files_.Lookup(folder);
        if (kind != EntryKind::Folder && kind != EntryKind::Missing)
            continue;
        if (kind == EntryKind::Folder && !kept.contains(folder))
            files_.RemoveFolder(folder);
        stay += Relative(folder) + "\n";
    }
    if (stay.empty())
        files_.RemoveFile(folders_);
    else if (stay != content)
        files_.ReplaceFile(folders_, std::move(stay));
}

void CMoveRecord::NormaliseLines() {
    Compact();
    for (RecordLine& line : lines_) {
        if (!line.raw.empty())
            continue;
        line.old = LexicallyNormal(line.old);
        line.present = LexicallyNormal(line.present);
    }
}

FileError CMoveRecord::Intend(std::string_view narrowFrom, std::string_view narrowTo) {
    if (narrowFrom.empty() || narrowTo.empty())
        return {EILSEQ, journal_};
    std::string line;
    line.reserve(narrowFrom.size() + narrowTo.size() + 4);
    line.append(narrowFrom).append("->").append(narrowTo).append("\r\n");
    return files_.Append(journal_, line);
}

void CMoveRecord::Moved(const std::string& from, const std::string& to) {
    std::string fromPath = from;
    std::string toPath = to;
    std::string fromRelative = Relative(fromPath);
    std::string toRelative = Relative(toPath);
    if (!fromRelative.empty() && !toRelative.empty()) {
        std::string line;
        line.reserve(2 + fromRelative.size() + 2 + toRelative.size() + 1);
        moves_.Append(line.append("M ").append(fromRelative).append("->").append(toRelative).append("\n"));
        ++moveCount_;
    }
    Compose(std::move(fromPath), std::move(toPath));
}

namespace {

/// What a line that Compose dropped holds until Compact takes it out: a line break, which no line read from a log
/// can hold.
constexpr std::string_view kDroppedLine = "\n";

} // namespace

void CMoveRecord::Compose(std::string from, std::string to) {
    // A pass holds a line for every file it moves: the text is kept without room to spare.
    to.shrink_to_fit();
    if (!indexed_) {
        index_.clear();
        index_.reserve(lines_.capacity());
        for (std::size_t at = 0; at < lines_.size(); ++at) {
            if (lines_[at].raw.empty())
                index_.insert(at);
        }
        indexed_ = true;
    }
    // A line whose present place the file now takes is stale: that file went away before this one came.
    const auto [staleFirst, staleLast] = index_.equal_range(std::string_view(to));
    std::vector<std::size_t> stale(staleFirst, staleLast);
    index_.erase(staleFirst, staleLast);
    for (const std::size_t at : stale) {
        RecordLine& line = lines_[at];
        std::string().swap(line.old);
        std::string().swap(line.present);
        line.raw = kDroppedLine;
        ++dropped_;
    }
    // The first line, in file order, that brought the file to its old place follows it.
    const auto [first, last] = index_.equal_range(std::string_view(from));
    auto earliest = first;
    for (auto entry = first; entry != last; ++entry) {
        if (*entry < *earliest)
            earliest = entry;
    }
    if (earliest != last) {
        const std::size_t at = *earliest;
        index_.erase(earliest);
        lines_[at].present = std::move(to);
        index_.insert(at);
        return;
    }
    from.shrink_to_fit();
    lines_.push_back(RecordLine{std::move(from), std::move(to), {}});
    index_.insert(lines_.size() - 1);
}

void CMoveRecord::Compact() {
    // Positions change, and the index is no use once the moves are composed: its memory goes.
    index_ = PresentIndex(0, PresentHash{&lines_}, PresentEqual{&lines_}, &indexMemory_);
    indexMemory_.release();
    indexed_ = false;
    if (dropped_ == 0)
        return;
    std::erase_if(lines_, [](const RecordLine& line) { return line.raw == kDroppedLine; });
    dropped_ = 0;
}

FileError CMoveRecord::Commit(const std::wstring& folderName) {
    Compact();
    // The pass's moves become a run before the log holds them: a run killed in between records them once, as the
    // journal folded then finds the run in place.
    if (moveCount_ != 0) {
        RecordRun head;
        head.time = static_cast<std::int64_t>(std::time(nullptr));
        head.count = moveCount_;
        head.folderName = WideToUtf8(folderName);
        if (files_.Lookup(runs_) == EntryKind::Missing) {
            // The first run of a folder is written a block of its moves at a time: a pass of many files never
            // holds them unpacked whole.
            int unpacked = 0;
            std::size_t block = 0;
            bool headGiven = false;
            FileError error = files_.ReplaceFileInPieces(runs_, [&](std::string& piece) {
                if (!std::exchange(headGiven, true)) {
                    piece = RunBytes(head);
                    return true;
                }
                return moves_.ReadBlock(block++, piece, unpacked);
            });
            if (!error && unpacked != 0) {
                files_.RemoveFile(runs_);
                error = FileError(unpacked, runs_);
            }
            if (error)
                return error;
            moves_ = CPackedBytes();
            moveCount_ = 0;
        } else {
            std::string bytes = RunBytes(head);
            if (int error = moves_.AppendTo(bytes); error != 0)
                return FileError(error, runs_);
            moves_ = CPackedBytes();
            moveCount_ = 0;
            if (FileError error = AddRun(bytes))
                return error;
        }
    }
    // The log is made once, as it is written, a piece at a time: a pass of many files never holds it whole.
    const std::vector<const RecordLine*> ordered = InTableOrder(AllLines());
    FileError error;
    if (files_.Lookup(journal_) == EntryKind::Missing) {
        error = WriteLog(ordered);
    } else {
        error = WriteLogAfterJournalMark(ordered);
        if (!error)
            error = files_.RemoveFile(journal_);
    }
    // A record without a line can restore nothing: it goes, with the empty folders the passes made, and leaves
    // the folder as it found it.
    if (!error && ordered.empty()) {
        RemoveMadeFolders();
        RemoveEmptyRecord();
    }
    return error;
}

FileError CMoveRecord::WriteLogAfterJournalMark(const std::vector<const RecordLine*>& ordered) {
    // The journal is marked with the log that holds its moves before that log is written, so that a run stopped
    // between the two steps never composes the same moves twice.
    if (FileError error = files_.Append(journal_, FoldedMark(ordered)))
        return error;
    return WriteLog(ordered);
}

FileError CMoveRecord::WriteLog(const std::vector<const RecordLine*>& ordered) {
    return ordered.empty() ? WriteContent({}) : files_.ReplaceFileInPieces(log_, LogPieces(ordered));
}

void CMoveRecord::RemoveEmptyRecord() {
    if (HoldsMoves())
        return;
    // With no move left to undo, the runs and the folders made are history: a made folder still holding anything
    // is the user's now.
    files_.RemoveFile(folders_);
    files_.RemoveFile(runs_);
    // The lock goes while it is held: a run that waits for it finds its file gone and looks again. A folder that
    // cannot go loses nothing; it stays as it is. The lock is never written to: a file there that holds anything
    // is someone else's.
    const std::string lock = recordFolder_ + "/lock";
    std::string content;
    if (!files_.ReadFile(lock, content) && !content.empty())
        return;
    const FileError error = files_.RemoveFile(lock);
    if (!error || error.code == ENOENT)
        files_.RemoveFolder(recordFolder_);
}

void CMoveRecord::RemoveEmptyFolders(const std::vector<std::string>& folders, const std::set<std::string>& kept) {
    if (files_.Lookup(folders_) != EntryKind::Missing || files_.Lookup(runs_) != EntryKind::Missing) {
        RemoveMadeFolders(kept);
    } else {
        for (const std::string& folder : folders) {
            // Only folders right below the root, where a sorting pass makes its size folders, and never the
            // record's.
            const std::size_t slash = folder.rfind('/');
            if (slash != std::string::npos && folder.substr(0, std::max<std::size_t>(slash, 1)) == root_ &&
                folder != recordFolder_)
                files_.RemoveFolder(folder);
        }
    }
    RemoveEmptyRecord();
}

namespace {

/// Reads a line "R <time> <count> <folder-name template>" into run; false when it is no run's head.
bool ReadRunHead(std::string_view line, RecordRun& run) {
    if (!line.starts_with("R "))
        return false;
    const char* first = line.data() + 2;
    const char* last = line.data() + line.size();
    auto [afterTime, timeError] = std::from_chars(first, last, run.time);
    if (timeError != std::errc() || afterTime == last || *afterTime != ' ')
        return false;
    auto [afterCount, countError] = std::from_chars(afterTime + 1, last, run.count);
    if (countError != std::errc())
        return false;
    if (afterCount != last && *afterCount == ' ')
        run.folderName.assign(afterCount + 1, last);
    return true;
}

/// The move of a line "M <from>-><to>", or false when the line holds none.
bool ReadRunMove(std::string_view line, std::string_view& from, std::string_view& to) {
    if (!line.starts_with("M "))
        return false;
    const std::string_view move = line.substr(2);
    const std::size_t arrow = move.find("->");
    if (arrow == std::string_view::npos || arrow == 0 || arrow + 2 >= move.size())
        return false;
    from = move.substr(0, arrow);
    to = move.substr(arrow + 2);
    return true;
}

/// Calls take with every whole line of content, without its line end.
template <typename Take> void ForEachRunLine(std::string_view content, Take take) {
    for (std::size_t start = 0; start < content.size();) {
        const std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            break;
        take(content.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

std::vector<RecordRun> ParseRuns(std::string_view content) {
    std::vector<RecordRun> runs;
    ForEachRunLine(content, [&](std::string_view line) {
        RecordRun run;
        std::string_view from;
        std::string_view to;
        if (ReadRunHead(line, run))
            runs.push_back(std::move(run));
        else if (!runs.empty() && ReadRunMove(line, from, to))
            runs.back().moves.emplace_back(from, to);
    });
    return runs;
}

bool LastRunMoves(std::string_view content, std::string_view moveLines) {
    // The last run is what follows the last line that is a run's head; its moves are the lines there that hold one.
    std::size_t head = std::string_view::npos;
    std::size_t at = 0;
    ForEachRunLine(content, [&](std::string_view line) {
        RecordRun run;
        if (ReadRunHead(line, run))
            head = at + line.size() + 1;
        at += line.size() + 1;
    });
    if (head == std::string_view::npos)
        return false;
    std::size_t next = 0;
    bool same = true;
    ForEachRunLine(content.substr(head), [&](std::string_view line) {
        std::string_view from;
        std::string_view to;
        if (!same || !ReadRunMove(line, from, to))
            return;
        std::string_view wanted;
        std::string_view wantedFrom;
        std::string_view wantedTo;
        const std::size_t end = moveLines.find('\n', next);
        if (end != std::string_view::npos)
            wanted = moveLines.substr(next, end - next);
        same = end != std::string_view::npos && ReadRunMove(wanted, wantedFrom, wantedTo) && from == wantedFrom &&
               to == wantedTo;
        next = end + 1;
    });
    return same && next == moveLines.size();
}

std::string RunBytes(const RecordRun& run) {
    std::string folderName = run.folderName;
    std::replace_if(
        folderName.begin(), folderName.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    std::string bytes = "R " + std::to_string(run.time) + " " + std::to_string(run.count) + " " + folderName + "\n";
    for (const auto& [from, to] : run.moves)
        bytes += "M " + from + "->" + to + "\n";
    return bytes;
}

std::string RecordBytes(std::vector<const RecordLine*> lines) {
    const std::vector<const RecordLine*> ordered = InTableOrder(std::move(lines));
    // The narrow form of a path is as long as its UTF-8 one when it is ASCII: the content is made in one piece,
    // not grown by doubling, in the common case.
    std::size_t size = kByteOrderMark.size();
    for (const RecordLine* line : ordered)
        size += line->raw.empty() ? line->old.size() + line->present.size() + 4 : line->raw.str().size() + 2;
    std::string content;
    content.reserve(size);
    const BytePieces pieces = LogPieces(ordered);
    for (std::string piece; pieces(piece);)
        content += piece;
    return content;
}

BytePieces LogPieces(const std::vector<const RecordLine*>& ordered) {
    return [&ordered, next = std::size_t{0}](std::string& piece) mutable {
        constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
        constexpr std::size_t kTextBytes = std::size_t{1} << 16;
        const bool first = next == 0;
        piece.clear();
        // Readable lines are converted together, in one text: the narrow form of their UTF-8 is theirs, line by
        // line. Should that fail, each line is converted on its own, as it always was.
        std::string text;
        std::size_t textFrom = next;
        const auto convert = [&] {
            if (text.empty())
                return;
            if (std::string narrow = Utf8ToNarrow(text); !narrow.empty()) {
                piece += narrow;
            } else {
                for (std::size_t at = textFrom; at < next; ++at)
                    piece += LineBytes(*ordered[at]);
            }
            text.clear();
        };
        while (next < ordered.size() && piece.size() + text.size() < kPieceBytes) {
            const RecordLine& line = *ordered[next];
            if (!line.raw.empty()) {
                convert();
                piece.append(line.raw.str()).append("\r\n");
                textFrom = ++next;
                continue;
            }
            text.append(line.old).append("->").append(line.present).append("\r\n");
            ++next;
            // Converted 64 KiB at a time, so that the text and its narrow form are not a second piece each.
            if (text.size() >= kTextBytes) {
                convert();
                textFrom = next;
            }
        }
        convert();
        // A kept line that begins with the mark's bytes must not lose them when the log is read again.
        if (first && piece.starts_with(kByteOrderMark))
            piece.insert(0, kByteOrderMark);
        return !piece.empty();
    };
}

FileError CMoveRecord::Finish(std::string content) {
    if (FileError error = WriteContent(std::move(content)))
        return error;
    FileError error = files_.RemoveFile(returns_);
    return error.code == ENOENT ? FileError() : error;
}

FileError CMoveRecord::WriteContent(std::string content) {
    if (content.empty()) {
        FileError error = files_.RemoveFile(log_);
        return error.code == ENOENT ? FileError() : error;
    }
    return files_.ReplaceFile(log_, std::move(content));
}
