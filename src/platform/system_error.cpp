#include "platform/system_error.h"

#include "util/encoding.h"

#include <cstring>

std::wstring SystemErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    std::wstring wide;
    if (text == nullptr || !Utf8ToWide(text, wide) || wide.empty())
        return L"error " + std::to_wstring(error);
    return wide;
}

std::wstring SystemErrorText(const FileError& error, std::string_view subject) {
    if (!error)
        return {};
    if (error.path.empty() || error.path == subject)
        return SystemErrorText(error.code);
    return Utf8ToWide(EscapeInvalidUtf8(error.path)) + L": " + SystemErrorText(error.code);
}
