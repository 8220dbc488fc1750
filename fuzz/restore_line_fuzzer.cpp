#include "fuzz_support.h"

#include "record/restore_line.h"
#include "util/encoding.h"

#include <filesystem>

namespace {

/// An independent judgement of an accepted path: lexically normal, absolute, with its relation to folder.
void CheckAccepted(const std::string& path, const std::string& folder) {
    const std::filesystem::path asPath(path);
    Require(asPath.is_absolute(), "an accepted path is absolute");
    Require(asPath.lexically_normal() == asPath, "an accepted path is lexically normal");
    const std::filesystem::path relative = asPath.lexically_relative(std::filesystem::path(folder));
    Require(!relative.empty() && relative != "." && *relative.begin() != "..", "an accepted path is inside");
    Require(*relative.begin() != "merrowin", "an accepted path is outside the log folder");
    Require(IsNormalisedPath(path) && IsStrictlyInside(path, folder), "the helpers agree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the folder (UTF-8, as the user types it), the rest one log line (code page 936, as the
    // log stores it).
    const std::vector<std::string_view> pieces = Pieces(Bytes(data, size));
    if (pieces.size() < 2)
        return 0;
    const std::string folder(pieces[0]);
    const std::string line = NarrowToUtf8(pieces[1]);
    std::string old;
    std::string present;
    const RestoreLineVerdict verdict = CheckRestoreLine(folder, line, old, present);
    Require(RestoreLineReason(verdict) != nullptr, "every verdict has a reason");
    if (verdict == RestoreLineVerdict::Malformed) {
        Require(old.empty() && present.empty(), "a malformed line gives no paths");
        return 0;
    }
    Require(old + "->" + present == line, "the two paths make the line");
    Require(CheckRestoreLine(folder, old, present) == verdict, "both forms judge alike");
    if (verdict == RestoreLineVerdict::Accepted) {
        std::string trimmed = folder;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        CheckAccepted(old, trimmed);
        CheckAccepted(present, trimmed);
    }
    return 0;
}
