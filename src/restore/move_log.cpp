#include "restore/move_log.h"

#include "platform/file_io.h"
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
    ReplaceFileContent(target, content);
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
