/*
 * Measures and shapes text for a terminal. Widths are counted in columns, not bytes or characters:
 * UTF-8 is decoded to wide characters, and CharWidth gives the columns of each. WrapLine builds on
 * this to break lines at blanks and between wide characters, while ShellWord separately quotes a
 * text as one shell word.
 */
#include "cli/terminal_text.h"

#include "util/encoding.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <sys/ioctl.h>
#include <vector>

namespace {

int Width(const std::wstring& text) {
    int width = 0;
    for (wchar_t c : text)
        width += CharWidth(c);
    return width;
}

/// Marks a line must not begin with, and marks it must not end with, as Chinese typesetting keeps them.
constexpr std::wstring_view kClosing = L"，。、：；？！）」』】〉》”’…,.;:!?)]}";
constexpr std::wstring_view kOpening = L"（「『【〈《“‘([{";

// Allows a break without a blank only between two wide characters: 中|文 may part, but 文 and a
// following ， stay together, as do a Latin letter and 中.
bool BreakBetween(wchar_t before, wchar_t after) {
    return CharWidth(before) == 2 && CharWidth(after) == 2 && kOpening.find(before) == std::wstring_view::npos &&
           kClosing.find(after) == std::wstring_view::npos;
}

/// A piece of a line between two places where it may break, with the blanks before it.
struct Piece {
    // Printed only when the piece continues a line; a break in front of the piece swallows them.
    std::wstring blanks;
    std::wstring text;
};

} // namespace

int CharWidth(wchar_t c) {
    const int width = ::wcwidth(c);
    // wcwidth gives -1 for characters it cannot print; counting them as 1 keeps the sums from
    // shrinking.
    return width < 0 ? 1 : width;
}

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::strtol(columns, nullptr, 10);
        // Text that is no number reads as 0 and so ends at the default of 80.
        if (value > 0 && value < 10000)
            return static_cast<int>(value);
    }
    return 80;
}

int DisplayWidth(const std::string& text) {
    return Width(Utf8ToWideReplacing(text));
}

std::string WrapLine(const std::string& line, int columns, int hanging) {
    const std::wstring text = Utf8ToWideReplacing(line);
    // For a line of blanks alone the search gives npos, which min turns into the full length, so
    // the line comes back unchanged.
    const std::size_t indent = std::min(text.find_first_not_of(L' '), text.size());
    std::vector<Piece> pieces;
    for (std::size_t i = indent; i < text.size(); ++i) {
        if (text[i] == L' ') {
            if (pieces.empty() || !pieces.back().text.empty())
                pieces.emplace_back();
            pieces.back().blanks += L' ';
            continue;
        }
        if (pieces.empty() || (!pieces.back().text.empty() && BreakBetween(pieces.back().text.back(), text[i])))
            pieces.emplace_back();
        pieces.back().text += text[i];
    }

    std::wstring wrapped = text.substr(0, indent);
    int width = static_cast<int>(indent);
    bool lineEmpty = true;
    for (const Piece& piece : pieces) {
        // Only blanks at the end of the line make a piece without text; they are dropped.
        if (piece.text.empty())
            continue;
        const int needed = (lineEmpty ? 0 : Width(piece.blanks)) + Width(piece.text);
        // "aa bb cc" with columns 5 and hanging 2: "aa bb" fills 5, " cc" would make 8, so it
        // becomes "aa bb" and then "  cc". A piece wider than the line is not cut.
        if (!lineEmpty && width + needed > columns) {
            wrapped += L'\n' + std::wstring(static_cast<std::size_t>(hanging), L' ') + piece.text;
            width = hanging + Width(piece.text);
            continue;
        }
        wrapped += (lineEmpty ? L"" : piece.blanks) + piece.text;
        width += needed;
        lineEmpty = false;
    }
    return WideToUtf8(wrapped);
}

std::string ShellWord(const std::string& text) {
    // Bytes of UTF-8 characters beyond ASCII mean nothing to a shell.
    const auto plain = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
               std::string_view("@%+=:,./_-").find(static_cast<char>(c)) != std::string_view::npos;
    };
    // An empty text needs quotes, or the word would vanish from the command.
    bool quote = text.empty();
    for (unsigned char c : text)
        quote = quote || !plain(c);
    if (!quote)
        return text;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens them: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
