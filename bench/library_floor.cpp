// The floor for sorting: only MediaInfo's own work per file (new, open, two gets, close, delete), on as many
// threads as a sorting pass uses, over every regular file below a folder. Prints the files measured and the time.
// With "tuned" the library is configured as Quadrel configures it (no human-readable texts).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <clocale>

namespace {

using NewFn = void* (*)();
using OpenFn = std::size_t (*)(void*, const wchar_t*);
using GetFn = const wchar_t* (*)(void*, int, std::size_t, const wchar_t*, int, int);
using CloseFn = void (*)(void*);
using DeleteFn = void (*)(void*);
using OptionFn = const wchar_t* (*)(void*, const wchar_t*, const wchar_t*);

// Filled once before the pool starts and only read after that, so the workers share it without a
// lock.
struct Library {
    NewFn create = nullptr;
    OpenFn open = nullptr;
    GetFn get = nullptr;
    CloseFn close = nullptr;
    DeleteFn destroy = nullptr;
};

// dlsym gives null for a name the module lacks, so the result needs a test before it is called.
// The cast checks nothing: Fn has to match the C function's real signature.
template <typename Fn> Fn Resolve(void* module, const char* name) {
    return reinterpret_cast<Fn>(dlsym(module, name));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: library_floor FOLDER [THREADS [tuned]]\n");
        return 2;
    }
    // Set before the library is loaded and before any thread starts, because the locale belongs to
    // the whole process.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    int threads = argc > 2 ? std::stoi(argv[2]) : 4;
    void* module = dlopen("libmediainfo.so.0", RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "library_floor: cannot load libmediainfo.so.0: %s\n", dlerror());
        return 1;
    }
    Library lib{Resolve<NewFn>(module, "MediaInfo_New"), Resolve<OpenFn>(module, "MediaInfo_Open"),
                Resolve<GetFn>(module, "MediaInfo_Get"), Resolve<CloseFn>(module, "MediaInfo_Close"),
                Resolve<DeleteFn>(module, "MediaInfo_Delete")};
    // Tested once here, so the workers can call all five pointers without looking again.
    if (!lib.create || !lib.open || !lib.get || !lib.close || !lib.destroy) {
        std::fprintf(stderr, "library_floor: libmediainfo.so.0 lacks its C interface\n");
        return 1;
    }

    if (argc > 3 && std::string(argv[3]) == "tuned") {
        auto option = Resolve<OptionFn>(module, "MediaInfo_Option");
        if (option == nullptr) {
            std::fprintf(stderr, "library_floor: libmediainfo.so.0 lacks MediaInfo_Option\n");
            return 1;
        }
        // The null handle means the option is not tied to one file's handle. It is set before the
        // clock starts and before any worker opens a file.
        option(nullptr, L"ReadByHuman", L"0");
    }

    // The clock starts before the folder walk, so the printed time includes listing the files but
    // not loading or configuring the library.
    auto start = std::chrono::steady_clock::now();
    std::vector<std::wstring> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1]))
        if (entry.is_regular_file())
            files.push_back(entry.path().wstring());

    // Hands out the indexes: each increment gives a different value, so no file is opened twice.
    // With 3 files and 2 threads the values 0, 1 and 2 are worked on, and 3 and 4 each end one
    // thread.
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> measured{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // The captures are references to locals of main, which stay alive because every thread is
        // joined below; files no longer changes once the pool runs.
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                void* handle = lib.create();
                // A result of 0 means the open failed: nothing is read or closed then, but the
                // handle is still deleted.
                if (lib.open(handle, files[i].c_str()) != 0) {
                    std::wstring width = lib.get(handle, 1, 0, L"Width", 1, 0);
                    std::wstring height = lib.get(handle, 1, 0, L"Height", 1, 0);
                    if (!width.empty() && !height.empty())
                        ++measured;
                    lib.close(handle);
                }
                lib.destroy(handle);
            }
        });
    }
    // The clock is read only after the slowest worker has ended, when the count of measured files
    // is final too.
    for (auto& thread : pool)
        thread.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("files %zu measured %zu seconds %.3f\n", files.size(), measured.load(), seconds);
    return 0;
}
