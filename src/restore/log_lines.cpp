/*
 * Cuts the bytes of a move log into lines and hands each to a callback, holding one read block and
 * at most one unfinished line. ForEachLogLine reads blocks into a LogLineSplitter through Feed and
 * calls Finish once at the end of the file. A line that spans blocks gathers in pending_ until its
 * LF arrives. Once the callback returns false, stopped_ stays set and no further line is
 * delivered.
 */
#include "restore/log_lines.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

LogLineSplitter::LogLineSplitter(LogLineCallback onLine, std::size_t maxLine)
    : onLine_(std::move(onLine)), maxLine_(maxLine) {}

// Takes lines whose LF was found. The CR goes before the length is checked, so a line of maxLine_
// bytes plus CR LF still counts as whole.
bool LogLineSplitter::Deliver(std::string_view line, bool cut) {
    if (!line.empty() && line.back() == '\r' && !cut)
        line.remove_suffix(1);
    if (line.size() > maxLine_) {
        line = line.substr(0, maxLine_);
        cut = true;
    }
    if (!onLine_(line, cut))
        stopped_ = true;
    return !stopped_;
}

bool LogLineSplitter::Feed(std::string_view bytes) {
    while (!stopped_ && !bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (end != std::string_view::npos && !pendingStarted_) {
            // The usual case: the whole line lies in this piece and is handed on without a copy.
            Deliver(piece, false);
            continue;
        }
        // One byte more than the limit is kept, so a line exactly at the limit can still lose its CR.
        pendingStarted_ = true;
        // pending_ never grows past maxLine_ + 1, so this cannot wrap below zero. With a limit of
        // 4, "abcdef" keeps "abcde", sets overflow_ and is later delivered as "abcd" with cut
        // true.
        std::size_t room = maxLine_ + 1 - pending_.size();
        if (piece.size() > room)
            overflow_ = true;
        pending_.append(piece.substr(0, room));
        if (end != std::string_view::npos) {
            std::string line = std::move(pending_);
            bool cut = overflow_;
            pending_.clear();
            pendingStarted_ = false;
            overflow_ = false;
            Deliver(line, cut);
        }
    }
    return !stopped_;
}

bool LogLineSplitter::Finish() {
    // Input that is empty or ended with LF leaves nothing pending, so no extra empty line is
    // delivered.
    if (stopped_ || !pendingStarted_)
        return !stopped_;
    std::string line = std::move(pending_);
    bool cut = overflow_;
    pending_.clear();
    pendingStarted_ = false;
    overflow_ = false;
    // Only a CR before an LF belongs to the line end: one at the very end of the file is kept.
    if (line.size() > maxLine_) {
        // A line of exactly maxLine_ + 1 bytes arrives with overflow_ still false, so the cut is
        // noted here.
        line.resize(maxLine_);
        cut = true;
    }
    if (!onLine_(line, cut))
        stopped_ = true;
    return !stopped_;
}

// Complete here means only that the checks passed; nothing is read and the file position stays
// put.
LogReadStatus CheckMoveLogSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return LogReadStatus::ReadFailed;
    if (!S_ISREG(info.st_mode))
        return LogReadStatus::NotARegularFile;
    if (static_cast<std::uint64_t>(info.st_size) > kMaxMoveLogBytes)
        return LogReadStatus::TooLarge;
    return LogReadStatus::Complete;
}

LogReadStatus ForEachLogLine(int fd, const LogLineCallback& onLine) {
    LogLineSplitter splitter(onLine);
    char buffer[1 << 16];
    std::uint64_t total = 0;
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // An interrupted read took no bytes, so it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return LogReadStatus::ReadFailed;
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        // Tested before Feed, so the block that crosses the limit is not split, though lines from
        // earlier blocks have already been delivered.
        if (total > kMaxMoveLogBytes)
            return LogReadStatus::TooLarge;
        if (!splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(got))))
            return LogReadStatus::Stopped;
    }
    return splitter.Finish() ? LogReadStatus::Complete : LogReadStatus::Stopped;
}

const char* LogReadReason(LogReadStatus status) {
    switch (status) {
    case LogReadStatus::Complete:
        return "read";
    case LogReadStatus::Stopped:
        return "reading stopped";
    case LogReadStatus::NotARegularFile:
        return "the move log is not a regular file";
    case LogReadStatus::TooLarge:
        return "the move log is larger than 1 GiB";
    case LogReadStatus::ReadFailed:
        return "the move log could not be read";
    }
    return "unknown";
}
