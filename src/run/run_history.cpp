#include "run/run_history.h"

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "run/run_host.h"
#include "util/encoding.h"
#include "util/path.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::wstring TwoDigits(int value) {
    std::wstring text = std::to_wstring(value);
    return text.size() < 2 ? L"0" + text : text;
}

/// "%Y年%m月%d日" of a local time, made without the C library's locale.
std::wstring DateText(const std::tm& local) {
    return std::to_wstring(local.tm_year + 1900) + L"年" + TwoDigits(local.tm_mon + 1) + L"月" +
           TwoDigits(local.tm_mday) + L"日";
}

/// "%X" in the "C" locale: hours, minutes and seconds, two digits each.
std::wstring TimeOfDayText(const std::tm& local) {
    return TwoDigits(local.tm_hour) + L":" + TwoDigits(local.tm_min) + L":" + TwoDigits(local.tm_sec);
}

/// Appends bytes to the regular file at path, creating it when missing. Returns 0 or the error number (EINVAL for
/// something else at path, which is never opened for writing: a FIFO would hold the run until someone read it).
int AppendToFile(const std::wstring& path, std::string_view bytes) {
    std::string utf8;
    if (!WideToUtf8(path, utf8))
        return EILSEQ;
    struct stat info {};
    if (::stat(utf8.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return EINVAL;
    int fd = ::open(utf8.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return errno;
    // Something else may have taken the file's place between the look and the open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    int error = WriteAll(fd, bytes) ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

std::wstring ExecutableFolder() {
    std::wstring executable = ExecutablePath();
    std::size_t last = executable.rfind(kSeparator);
    if (last == std::wstring::npos)
        return {};
    return last == 0 ? std::wstring(1, kSeparator) : executable.substr(0, last);
}

bool AppendRunHistory(const std::wstring& timeText, const std::wstring& folder, CRunHost& host) {
    return AppendRunHistory(timeText, folder, host, ExecutableFolder());
}

bool AppendRunHistory(const std::wstring& timeText, const std::wstring& folder, CRunHost& host,
                      const std::wstring& historyFolder) {
    // One reading for both texts, so the file's date always matches the line's.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const std::wstring date = DateText(local);
    const std::wstring line = timeText + L"\t\t" + date + L" " + TimeOfDayText(local) + L"\t\t" + folder;
    const std::wstring path = AppendSeparator(historyFolder) + date + L".log";

    int error = historyFolder.empty() ? ENOENT : 0;
    std::string narrow;
    if (error == 0) {
        narrow = WideToNarrow(line);
        // A line cut at a character it cannot hold would run into the next run's line: write none of it.
        if (narrow.empty())
            error = EILSEQ;
    }
    if (error == 0)
        error = AppendToFile(path, narrow + "\r\n");
    if (error != 0) {
        host.ShowFileError(SystemErrorText(error), path);
        return false;
    }
    return true;
}
