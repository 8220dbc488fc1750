#include "fuzz_support.h"

#include "settings/sort_settings.h"
#include "util/encoding.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

/// A folder of this process for the settings files, made once; in memory where there is /dev/shm, since every
/// save is flushed to disk.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = "/dev/shm/quadrel-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            return pattern;
        pattern = "/tmp/quadrel-fuzz-XXXXXX";
        Require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        return pattern;
    }();
    return folder;
}

void Write(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0, "open");
    Require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    ::close(fd);
}

bool Same(const SortSettings& a, const SortSettings& b) {
    return a.rememberPaths == b.rememberPaths && a.folders == b.folders && a.files == b.files &&
           a.suffixes == b.suffixes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder() + "/quadrel.ini";
    Write(path, Bytes(data, size));
    SortSettings loaded;
    Require(LoadSettings(Utf8ToWide(path), loaded) == 0, "LoadSettings returns 0");

    // Whatever was read, saving it and reading it back gives the same settings.
    const std::string again = Folder() + "/again.ini";
    ::unlink(again.c_str());
    SaveSettings(Utf8ToWide(again), loaded);
    SortSettings reloaded;
    reloaded.rememberPaths = !loaded.rememberPaths;
    LoadSettings(Utf8ToWide(again), reloaded);
    Require(Same(loaded, reloaded), "saved settings read back unchanged");
    return 0;
}
