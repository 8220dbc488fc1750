#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// The largest move log a restore reads (1 GiB); a larger one is refused before anything moves.
inline constexpr std::uint64_t kMaxMoveLogBytes = std::uint64_t{1} << 30;

/// The longest line handed on whole. Two paths of the longest the system takes, and the arrow, fit well within it.
inline constexpr std::size_t kMaxLogLineBytes = 64 * 1024;

/// Receives one line (without its LF, nor a CR before it). cut is true for a line longer than the limit, of which
/// only the first part is given. Returns false to stop reading.
using LogLineCallback = std::function<bool(std::string_view line, bool cut)>;

/// Splits bytes fed in pieces of any size into lines, keeping at most one line (up to its limit) in memory.
class LogLineSplitter {
public:
    explicit LogLineSplitter(LogLineCallback onLine, std::size_t maxLine = kMaxLogLineBytes);

    /// Hands on every line that bytes completes. False once the callback has asked to stop.
    bool Feed(std::string_view bytes);

    /// Hands on the last line when the bytes did not end with LF. False when the callback asked to stop.
    bool Finish();

private:
    bool Deliver(std::string_view line, bool cut);

    LogLineCallback onLine_;
    std::size_t maxLine_;
    std::string pending_;
    bool pendingStarted_ = false;
    bool overflow_ = false;
    bool stopped_ = false;
};

/// How reading a move log ended.
enum class LogReadStatus {
    Complete,        ///< every line was handed on
    Stopped,         ///< the callback asked to stop
    NotARegularFile, ///< the descriptor is not a regular file
    TooLarge,        ///< the file is larger than kMaxMoveLogBytes
    ReadFailed,      ///< the system could not read it
};

/// Checks that fd is a regular file of at most kMaxMoveLogBytes, before anything is acted on.
LogReadStatus CheckMoveLogSize(int fd);

/// Reads fd from its current position to its end through a fixed buffer, handing each line to onLine (the last
/// one also without LF), so the whole file is never in memory. Stops with TooLarge as soon as more than
/// kMaxMoveLogBytes have been read, which a file growing meanwhile could otherwise make unbounded.
LogReadStatus ForEachLogLine(int fd, const LogLineCallback& onLine);

/// A short English reason for a status other than Complete, for run results.
const char* LogReadReason(LogReadStatus status);
