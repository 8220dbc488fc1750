/*
 * Checks the log line splitter against itself, against the descriptor reader and against a plain
 * count of LFs. The first two input bytes choose the piece size and the line limit, and the rest
 * is the log. Split whole, in pieces or through an in-memory file, the log must give the same
 * lines with the same cut marks when the limit is the same. The decoded text then goes through
 * SplitString, whose pieces must join back to it.
 */
#include "fuzz_support.h"

#include "restore/log_lines.h"
#include "util/encoding.h"
#include "util/strings.h"

#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

using Lines = std::vector<std::pair<std::string, bool>>;

// pieceSize must be above 0, or the loop would never advance.
Lines Split(std::string_view bytes, std::size_t maxLine, std::size_t pieceSize) {
    Lines lines;
    LogLineSplitter splitter(
        [&lines](std::string_view line, bool cut) {
            // Copied, because the view is only given for the length of the callback.
            lines.emplace_back(std::string(line), cut);
            return true;
        },
        maxLine);
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
        splitter.Feed(bytes.substr(at, pieceSize));
    // Only this call tells the splitter that the input is over, which a last line without an LF
    // depends on.
    splitter.Finish();
    return lines;
}

/// The lines as the restore reads them: through a descriptor and the fixed buffer.
Lines ReadThroughDescriptor(std::string_view bytes) {
    Lines lines;
    int fd = ::memfd_create("log", MFD_CLOEXEC);
    Require(fd >= 0, "memfd_create");
    Require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    // Writing left the offset at the end, where a reader would find nothing.
    Require(::lseek(fd, 0, SEEK_SET) == 0, "lseek");
    Require(CheckMoveLogSize(fd) == LogReadStatus::Complete, "a small log passes the size check");
    LogReadStatus status = ForEachLogLine(fd, [&lines](std::string_view line, bool cut) {
        lines.emplace_back(std::string(line), cut);
        return true;
    });
    ::close(fd);
    Require(status == LogReadStatus::Complete, "a small log reads to its end");
    return lines;
}

void CheckSplitString(const std::wstring& text, std::wstring_view separator) {
    const std::vector<std::wstring> pieces = SplitString(text, separator);
    std::wstring joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0)
            joined += separator;
        joined += pieces[i];
        // An empty separator is found in any text, so this check would fail for every piece; the
        // join below must hold even then.
        Require(separator.empty() || pieces[i].find(separator) == std::wstring::npos, "a piece holds no separator");
    }
    Require(joined == text, "the pieces joined give the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // Ranges from 1 to 256, and the limit below from 1 to 64: a byte of 200 gives 1 + 8 = 9.
    const std::size_t pieceSize = 1 + data[0];
    const std::size_t maxLine = 1 + data[1] % 64;
    const std::string_view log = Bytes(data + 2, size - 2);

    // One more than the size feeds the log in one go and stays above 0 for an empty log.
    const Lines whole = Split(log, maxLine, log.size() + 1);
    Require(Split(log, maxLine, pieceSize) == whole, "the pieces fed do not change the lines");
    for (const auto& [line, cut] : whole)
        Require(line.size() <= maxLine && line.find('\n') == std::string::npos, "a line within its limit");

    const Lines full = ReadThroughDescriptor(log);
    Require(full == Split(log, kMaxLogLineBytes, 4096), "the descriptor reader gives the splitter's lines");
    std::size_t ends = 0;
    for (char c : log)
        ends += c == '\n' ? 1 : 0;
    // "a\nb" has one LF and an open end, so 2 lines; "a\n" gives 1 and an empty log 0.
    Require(full.size() == ends + (log.empty() || log.back() == '\n' ? 0 : 1), "one line per LF, and the last");

    for (const auto& [line, cut] : full) {
        CheckSplitString(NarrowToWide(line), L"->");
        CheckSplitString(Utf8ToWide(line), L"|");
    }
    // The separator is the first 0 to 2 bytes of the log itself, so that it really occurs in the
    // text.
    CheckSplitString(Utf8ToWide(log), std::wstring(Utf8ToWide(log.substr(0, data[0] % 3))));
    return 0;
}
