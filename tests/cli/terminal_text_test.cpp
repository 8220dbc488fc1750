#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct WrapCase {
    const char* line;
    int columns;
    int hanging;
    const char* wrapped;
};

TEST(TerminalTextTest, LinesBreakBetweenWordsAndFitTheirColumns) {
    const WrapCase cases[] = {
        {"one two three", 7, 0, "one two\nthree"},
        {"abc def", 7, 0, "abc def"},
        {"a  b", 10, 0, "a  b"},
        {"  12 files in /a/long/path and its sub-folders", 20, 4,
         "  12 files in\n    /a/long/path and\n    its sub-folders"},
        // A word wider than the line stands whole on a line of its own.
        {"a verylongword b", 5, 0, "a\nverylongword\nb"},
        // Wide characters take two columns and may break between them, but a closing mark stays with the
        // character before it, an opening mark with the one after it.
        {"每个视频将移入文件夹；其他文件", 10, 0, "每个视频将\n移入文件\n夹；其他文\n件"},
        {"名为（例如", 6, 0, "名为\n（例如"},
        // Between a wide character and a narrow one is no place to break.
        {"宽_高宽_高", 4, 0, "宽_高\n宽_高"},
    };
    for (const WrapCase& wrap : cases)
        EXPECT_EQ(WrapLine(wrap.line, wrap.columns, wrap.hanging), wrap.wrapped) << wrap.line;
}

/// What a POSIX shell makes of word: the argument it hands a program.
std::string ShellArgument(const std::string& word) {
    std::string command = "printf '%s' " + word;
    FILE* shell = ::popen(command.c_str(), "r");
    if (shell == nullptr)
        return "(no shell)";
    std::string argument;
    char buffer[256];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, shell)) != 0;)
        argument.append(buffer, count);
    ::pclose(shell);
    return argument;
}

TEST(TerminalTextTest, AShellWordGivesBackTheTextAndIsQuotedOnlyWhenItMustBe) {
    for (const char* plain : {"/home/u/Videos", "/视频/片子", "/a/b-c_d.e+f,g=h@i%j:k"})
        EXPECT_EQ(ShellWord(plain), plain);
    for (const char* special : {"/home/u/My Videos", "/x/it's", "", "/a/$HOME", "/a/*.mp4", "~/x", "/a\nb", "/a\\b",
                                "/a/\"b\"", "/a;b", "/a|b", "/a&b", "/a(b)", "/a`b`", "/a!b", "/a#b", "/a?b"}) {
        const std::string word = ShellWord(special);
        EXPECT_EQ(word.front(), '\'') << special;
        EXPECT_EQ(ShellArgument(word), special) << word;
    }
}

} // namespace
