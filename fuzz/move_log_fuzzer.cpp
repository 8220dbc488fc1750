#include "fuzz_support.h"

#include "record/move_record.h"
#include "util/encoding.h"
#include "util/strings.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Line = std::tuple<std::string, std::string, std::string>;

std::vector<Line> Sorted(const std::vector<RecordLine>& lines) {
    std::vector<Line> sorted;
    for (const RecordLine& line : lines)
        sorted.emplace_back(line.old, line.present, line.raw.str());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

void CheckSplitString(const std::wstring& text, std::wstring_view separator) {
    const std::vector<std::wstring> pieces = SplitString(text, separator);
    std::wstring joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0)
            joined += separator;
        joined += pieces[i];
        Require(separator.empty() || pieces[i].find(separator) == std::wstring::npos, "a piece holds no separator");
    }
    Require(joined == text, "the pieces joined give the text");
}

} // namespace

// The move log is outside input, and the record writes back every line it does not act on: reading a log and
// writing it again must keep every line, byte for byte, whatever the bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view log = Bytes(data, size);
    const std::vector<RecordLine> lines = ParseRecordLines(log);

    for (const RecordLine& line : lines) {
        Require(line.raw.str().find('\n') == std::string::npos, "a kept line holds no line end");
        CheckSplitString(Utf8ToWide(line.old) + L"->" + Utf8ToWide(line.present), L"->");
    }

    // Every line that is not blank comes back with exactly its bytes; a byte order mark at the start is no line's.
    std::vector<std::string> given;
    for (std::string_view rest = WithoutByteOrderMark(log); !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            given.emplace_back(line);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    std::vector<const RecordLine*> all;
    for (const RecordLine& line : lines)
        all.push_back(&line);
    const std::string written = RecordBytes(all);
    Require(Sorted(ParseRecordLines(written)) == Sorted(lines), "writing the lines back keeps every one of them");
    Require(RecordBytes(all) == written, "the same lines give the same bytes");
    std::vector<std::string> back;
    for (std::string_view rest = WithoutByteOrderMark(written); !rest.empty();) {
        const std::size_t end = rest.find("\r\n");
        Require(end != std::string_view::npos, "every written line ends with CR LF");
        back.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    std::sort(given.begin(), given.end());
    std::sort(back.begin(), back.end());
    Require(back == given, "every line comes back byte for byte");
    return 0;
}
