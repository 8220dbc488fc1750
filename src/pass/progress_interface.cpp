/*
 * Renders printf-style text as a string, empty on failure.
 */
#include "pass/progress_interface.h"

#include <cstdio>

std::string FormatTip(const char* format, va_list arguments) {
    // Longer text is cut to 1023 bytes.
    char buffer[1024];
    if (format == nullptr || std::vsnprintf(buffer, sizeof buffer, format, arguments) < 0)
        return {};
    return buffer;
}
