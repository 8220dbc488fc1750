#pragma once

#include <cstdint>
#include <string>

/// The message domain of quadrel-cli: its catalogues are named quadrel-cli.mo.
inline constexpr const char* kMessageDomain = "quadrel-cli";

/// Chooses the messages of the user's locale (LC_MESSAGES, with LANGUAGE as GNU gettext reads it) from the
/// catalogues below folder (LANG/LC_MESSAGES/quadrel-cli.mo), always handed out as UTF-8. A locale that is not
/// installed falls back to C.UTF-8, where LANGUAGE still chooses. Call once at start-up, before any thread exists.
/// Without a call, or without a catalogue for the language, every text stays English.
void UseMessageCatalogue(const std::string& folder);

/// The text in the user's language; text itself when the catalogue has none.
const char* Tr(const char* text) __attribute__((format_arg(1)));

/// Marks text for the catalogue where it cannot be translated yet, as in a table; Tr translates it where it is used.
constexpr const char* TrNoop(const char* text) {
    return text;
}

/// The singular or plural text for count in the user's language.
const char* TrN(const char* one, const char* many, std::uint64_t count) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));

/// The text of a printf-style format with its arguments.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// A duration in the user's language: "4.2 s" below a minute, "3 min 5 s" below an hour, else "1 h 2 min 5 s".
std::string DurationText(std::int64_t milliseconds);

/// A remaining time in whole seconds in the user's language: "5 s", "3 min 5 s" or "1 h 2 min 5 s".
std::string RemainingText(std::int64_t seconds);
