#include "cli/messages.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <libintl.h>
#include <vector>

void UseMessageCatalogue(const std::string& folder) {
    // A language whose locale is not installed still has its messages through LANGUAGE, which GNU gettext reads
    // under any locale but "C".
    if (std::setlocale(LC_MESSAGES, "") == nullptr)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    bindtextdomain(kMessageDomain, folder.c_str());
    // Paths are printed as UTF-8 whatever the locale's character set, so the messages are too.
    bind_textdomain_codeset(kMessageDomain, "UTF-8");
}

const char* Tr(const char* text) {
    // The empty text is the key of the catalogue's header.
    if (*text == '\0')
        return text;
    return dgettext(kMessageDomain, text);
}

const char* TrN(const char* one, const char* many, std::uint64_t count) {
    return dngettext(kMessageDomain, one, many, static_cast<unsigned long>(count));
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

namespace {

std::string MinutesAndMore(std::int64_t seconds) {
    const int hours = static_cast<int>(seconds / 3600);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int rest = static_cast<int>(seconds % 60);
    if (hours == 0)
        return Format(Tr("%d min %d s"), minutes, rest);
    return Format(Tr("%d h %d min %d s"), hours, minutes, rest);
}

} // namespace

std::string DurationText(std::int64_t milliseconds) {
    if (milliseconds < 0)
        milliseconds = 0;
    // Rounded to tenths first, so that 59.96 s reads "1 min 0 s" rather than "60.0 s".
    const std::int64_t tenths = (milliseconds + 50) / 100;
    if (tenths < 600)
        return Format(Tr("%.1f s"), static_cast<double>(tenths) / 10.0);
    return MinutesAndMore(tenths / 10);
}

std::string RemainingText(std::int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    if (seconds < 60)
        return Format(Tr("%d s"), static_cast<int>(seconds));
    return MinutesAndMore(seconds);
}
