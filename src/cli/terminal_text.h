#pragma once

#include <string>

/// How many columns the terminal on fd has: its window size, else the COLUMNS variable, else 80.
int TerminalColumns(int fd);

/// The terminal columns c takes: 2 for a wide character, 1 for a control character, else what wcwidth says.
int CharWidth(wchar_t c);

/// The terminal columns text takes (UTF-8; wide characters count twice, control characters once).
int DisplayWidth(const std::string& text);

/// line (UTF-8, no line break) broken into lines of at most columns terminal columns: at blanks, which the break
/// takes, and between two wide characters, but never before a closing mark such as "，" or after an opening one.
/// The line's own indent stays; the lines after the first are indented by hanging blanks. A word wider than a line
/// stands alone on its line, whole.
std::string WrapLine(const std::string& line, int columns, int hanging);

/// text as one word of a POSIX shell command: unchanged when it holds only characters no shell treats specially,
/// else in single quotes (a quote in it written as '\'').
std::string ShellWord(const std::string& text);
