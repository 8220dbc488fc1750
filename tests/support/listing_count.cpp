/*
 * Defines opendir and fdopendir in the executable itself, so that calls bind here ahead of the C
 * library's versions. Each wrapper counts the folder's path and then calls the next definition,
 * found with dlsym. One mutex guards the map that the wrappers share with the query and reset
 * functions.
 */
#include "support/listing_count.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex& CountLock() {
    // Built at first use, so a folder listed during static initialisation finds it ready.
    static std::mutex lock;
    return lock;
}

std::map<std::string, int>& Counts() {
    static std::map<std::string, int> counts;
    return counts;
}

void Count(std::string path) {
    // Folders are counted without closing slashes, /a// as /a, but the root keeps its only one.
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    const std::lock_guard lock(CountLock());
    ++Counts()[path];
}

/// The system's own function of this name, which the one below stands in front of.
template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" DIR* opendir(const char* name) {
    static const auto next = Next<DIR* (*)(const char*)>("opendir");
    Count(name);
    return next(name);
}

extern "C" DIR* fdopendir(int fd) {
    static const auto next = Next<DIR* (*)(int)>("fdopendir");
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // A descriptor carries no name, so the path is read from its /proc link. readlink adds no
    // closing null, hence the explicit length; if it fails, the call is passed on uncounted.
    char target[PATH_MAX];
    if (const ssize_t length = ::readlink(link.c_str(), target, sizeof target); length > 0)
        Count(std::string(target, static_cast<std::size_t>(length)));
    return next(fd);
}

int ListingsOf(const std::string& path) {
    const std::lock_guard lock(CountLock());
    const auto counted = Counts().find(path);
    return counted == Counts().end() ? 0 : counted->second;
}

void ResetListings() {
    const std::lock_guard lock(CountLock());
    Counts().clear();
}
