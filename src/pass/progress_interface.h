#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

/// The progress channel of a pass. Every operation returns 0. The runner may call SetProgress and
/// SetProgressTip from its worker threads.
class CProgressInterface {
public:
    virtual ~CProgressInterface() = default;
    virtual int StartProgress() = 0;
    virtual int SetProgress(std::uint64_t completed, std::uint64_t total) = 0;
    virtual int SetProgressTip(const char* format, ...) = 0;
    virtual int EndProgress() = 0;
};

/// The text of a printf-style format with its arguments, for SetProgressTip; at most 1023 bytes.
std::string FormatTip(const char* format, va_list arguments);
