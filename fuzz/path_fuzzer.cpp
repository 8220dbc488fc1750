/*
 * Checks the path helpers by properties that must hold for any path, not by fixed answers. The
 * first input byte picks the separator and the rest is the path in UTF-8; input that does not
 * decode is skipped. The results are compared with the path and with one another.
 */
#include "fuzz_support.h"

#include "util/encoding.h"
#include "util/path.h"
#include "util/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const wchar_t separator = data[0] % 2 == 0 ? L'/' : L'\\';
    std::wstring path;
    if (!Utf8ToWide(Bytes(data + 1, size - 1), path))
        return 0;

    const std::wstring appended = AppendSeparator(path, separator);
    Require(appended.starts_with(path) && appended.size() <= path.size() + 1, "AppendSeparator only appends");
    Require(path.empty() || appended.back() == separator, "AppendSeparator ends in the separator");

    const std::wstring trimmed = TrimTrailing(path, separator);
    // A path made only of separators, such as "//", must keep at least one character.
    Require(path.starts_with(trimmed) && (path.empty() || !trimmed.empty()), "TrimTrailing keeps a prefix");
    const std::wstring parent = ParentPath(path, separator);
    Require(trimmed.starts_with(parent), "the parent is a prefix of the path");
    Require(ParentPath(parent, separator).size() <= parent.size(), "parents never grow");

    const std::wstring name = FileNamePart(path, true, separator);
    const std::wstring stem = FileNamePart(path, false, separator);
    const std::wstring extension = ExtensionPart(path, separator);
    Require(path.ends_with(name) && name.find(separator) == std::wstring::npos, "the name is the last piece");
    Require(stem + extension == name, "the stem and extension make the name");
    return 0;
}
