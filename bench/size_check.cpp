// Checks that Quadrel's measurement gives every file the same width and height as the MediaInfo library in its
// default configuration (opened by name, no option but ReadByHuman=0, as Quadrel's loader sets it), and shows
// what Quadrel's limited read gave the library per file. Exits 1 when any file differs.
// Usage: size_check [--budget BYTES] FILE_OR_FOLDER...
#include "media/media_info.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using NewFn = void* (*)();
using OpenFn = std::size_t (*)(void*, const wchar_t*);
using GetFn = const wchar_t* (*)(void*, int, std::size_t, const wchar_t*, int, int);
using DeleteFn = void (*)(void*);

template <typename Fn> Fn Resolve(void* module, const char* name) {
    return reinterpret_cast<Fn>(dlsym(module, name));
}

// A null answer becomes an empty string. The copy is needed because the handle the text came from
// is deleted before the sizes are compared.
std::wstring Text(const wchar_t* text) {
    return text == nullptr ? std::wstring() : std::wstring(text);
}

// One missing dimension is enough for "no size"; L"1920" and L"1080" give "1920x1080". Only the
// table uses this form, the comparison takes the raw texts.
std::string Shown(const std::wstring& width, const std::wstring& height) {
    if (width.empty() || height.empty())
        return "no size";
    return std::filesystem::path(width + L"x" + height).string();
}

} // namespace

int main(int argc, char** argv) {
    // Only the character category changes, so %.3f in the table keeps the decimal point of the C
    // locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    int first = 1;
    ReadLimits limits;
    // With "--budget 1000 a.mp4" the paths start at index 3. A lone "--budget" has no value after
    // it and is taken as a path.
    if (argc > 2 && std::string(argv[1]) == "--budget") {
        limits.budget = std::stoull(argv[2]);
        first = 3;
    }
    // Must come before the dlopen below: RTLD_NOLOAD gives a handle only for a module that is
    // already loaded.
    CMediaInfoLibrary library("libmediainfo.so.0", limits);
    if (!library.Available()) {
        std::fprintf(stderr, "size_check: cannot load libmediainfo.so.0\n");
        return 1;
    }
    // The same module, already configured by the library object.
    void* module = dlopen("libmediainfo.so.0", RTLD_NOW | RTLD_NOLOAD);
    auto create = Resolve<NewFn>(module, "MediaInfo_New");
    auto open = Resolve<OpenFn>(module, "MediaInfo_Open");
    auto get = Resolve<GetFn>(module, "MediaInfo_Get");
    auto destroy = Resolve<DeleteFn>(module, "MediaInfo_Delete");

    std::vector<std::filesystem::path> files;
    // Dot files are skipped only when found by walking a folder; one named on the command line is
    // measured.
    for (int i = first; i < argc; ++i) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i]))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    // Directory iteration has no fixed order; sorting keeps the rows of two runs comparable.
    std::sort(files.begin(), files.end());

    int differing = 0;
    std::printf("| file | default | Quadrel | MB given to the library | reads from the disk | read again in full |\n"
                "|---|---|---|---|---|---|\n");
    for (const auto& file : files) {
        void* handle = create();
        std::wstring width, height;
        // When the open fails, both texts stay empty, so the file still counts as the same if
        // Quadrel finds no size either.
        if (open(handle, file.wstring().c_str()) != 0) {
            width = Text(get(handle, 1, 0, L"Width", 1, 0));
            height = Text(get(handle, 1, 0, L"Height", 1, 0));
        }
        destroy(handle);

        // The counts run on across files, so each row shows a difference: 5000000 bytes before and
        // 7500000 after print as 2.500.
        ReadCounts before = library.Counts();
        VideoSize size;
        library.Measure(file.string(), size);
        ReadCounts after = library.Counts();
        bool same = size.width == width && size.height == height;
        differing += same ? 0 : 1;
        std::printf("| %s | %s | %s%s | %.3f | %llu | %s |\n", file.filename().string().c_str(),
                    Shown(width, height).c_str(), Shown(size.width, size.height).c_str(), same ? "" : " DIFFERS",
                    static_cast<double>(after.bytes - before.bytes) / 1e6,
                    static_cast<unsigned long long>(after.requests - before.requests),
                    after.fullReads > before.fullReads ? "yes" : "no");
    }
    std::printf("\n%zu files, %d differ\n", files.size(), differing);
    // An empty list of files also exits with 0.
    return differing == 0 ? 0 : 1;
}
