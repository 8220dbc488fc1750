#include "fuzz_support.h"

#include "run/common_parent.h"
#include "util/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file per line, as the file field lists them.
    std::vector<std::wstring> files;
    for (std::string_view piece : Pieces(Bytes(data, size))) {
        std::wstring file;
        if (!Utf8ToWide(piece, file))
            return 0;
        files.push_back(std::move(file));
    }
    const std::wstring parent = CommonParentFolder(files);
    CommonParentFolder(files, L'\\');

    // For absolute paths, the result is a folder above every one of them, piece by piece.
    for (const std::wstring& file : files) {
        if (file.empty() || file.front() != L'/')
            return 0;
    }
    Require(!parent.empty() && parent.front() == L'/', "an absolute result");
    for (const std::wstring& file : files) {
        Require(file.starts_with(parent), "the result begins every file");
        Require(parent.back() == L'/' || file.size() == parent.size() || file[parent.size()] == L'/',
                "the result ends at a whole piece of every file");
    }
    return 0;
}
