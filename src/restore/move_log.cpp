#include "restore/move_log.h"

#include "platform/file_system.h"
#include "restore/move_table.h"
#include "util/encoding.h"
#include "util/path.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    return true;
}

/// Creates a new, empty file beside target that no one else uses, named after it; -1 when none can be made.
int CreateSiblingTemporary(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // 0666 like any file the program writes, so the log keeps the permissions the user's umask asks for.
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

std::wstring MoveLogPath(const std::wstring& folder) {
    std::wstring path = AppendSeparator(folder);
    path += L"merrowin";
    path += kSeparator;
    path += L"log.log";
    return path;
}

void WriteMoveLog(const std::wstring& folder) {
    std::vector<std::wstring> lines;
    lines.reserve(MoveTable.size());
    for (const auto& [from, to] : MoveTable)
        lines.push_back(from + L"->" + to + L"\n");
    std::wstring logFolder = AppendSeparator(folder) + L"merrowin";
    if (!PathExists(logFolder))
        CreateFolder(logFolder);
    WriteLines(MoveLogPath(folder), lines);
}

int WriteLines(const std::wstring& path, const std::vector<std::wstring>& lines) {
    std::string target;
    if (path.empty() || !WideToUtf8(path, target))
        return 0;
    std::string content;
    for (const std::wstring& line : lines) {
        // A line without a code-page-936 form converts to nothing and is left out whole.
        for (char byte : WideToNarrow(line)) {
            if (byte == '\n')
                content += '\r';
            content += byte;
        }
    }
    // The earlier log is replaced only by a complete, flushed new one: a failed or interrupted write leaves it whole.
    std::string temporary;
    int fd = CreateSiblingTemporary(target, temporary);
    if (fd < 0)
        return 0;
    bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0)
        ::unlink(temporary.c_str());
    return 0;
}

std::size_t ReadLines(const std::wstring& path, std::vector<std::wstring>& lines) {
    lines.clear();
    std::string source;
    if (path.empty() || !WideToUtf8(path, source))
        return 0;
    // Only a regular file counts; opening without blocking keeps a FIFO under that name from hanging the pass.
    int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return 0;
    }
    std::string line;
    bool pending = false;
    for (;;) {
        int c = std::getc(file);
        if (c == EOF)
            break;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(NarrowToWide(line));
            line.clear();
            pending = false;
            continue;
        }
        line += static_cast<char>(c);
        pending = true;
    }
    // A last line without its line end still counts; a read error ends the file where it happened.
    if (pending)
        lines.push_back(NarrowToWide(line));
    std::fclose(file);
    return lines.size();
}
