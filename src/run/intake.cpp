/*
 * Converts a given path to the system's bytes, then lets realpath follow links and drop "." and
 * ".." pieces. ResolveFolder resolves the whole path and checks for a directory; ResolveFile
 * resolves only the part before the last name. Callers must test the returned error first, since
 * real may be filled even on failure.
 */
#include "run/intake.h"

#include "util/file_path.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

/// realpath(3) of path: 0, or its error.
int RealPath(const std::string& path, std::string& real) {
    // With a null buffer realpath allocates the result by malloc, hence free as deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return errno;
    real = resolved.get();
    return 0;
}

} // namespace

FileError ResolveFolder(const std::wstring& given, std::string& real) {
    const std::string path = SystemForm(given);
    if (path.empty())
        return {given.empty() ? ENOENT : EILSEQ, {}};
    if (int error = RealPath(path, real); error != 0)
        return {error, path};
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0)
        return {errno, path};
    return {S_ISDIR(info.st_mode) ? 0 : ENOTDIR, path};
}

FileError ResolveFile(const std::wstring& given, std::string& real, GivenKind& kind) {
    kind = GivenKind::Missing;
    std::string path = SystemForm(given);
    if (path.empty())
        return {given.empty() ? ENOENT : EILSEQ, {}};
    // The name is what follows the last separator; a path ending in one names a folder, which no file is.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "a.mkv" gives "."; "/a.mkv" gives "/", where the plain substr would be empty and realpath
    // would fail with ENOENT.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") {
        kind = GivenKind::Folder;
        return ResolveFolder(given, real);
    }
    if (int error = RealPath(folder, real); error != 0)
        return {error, path};
    // Under the root this gives "/a", not "//a", so equal files compare equal as strings.
    real += real.ends_with('/') ? name : "/" + name;
    struct stat info {};
    // stat would follow a link, and Link could not be told. On ENOENT, kind stays Missing.
    if (::lstat(real.c_str(), &info) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? 0 : errno, path};
    if (S_ISREG(info.st_mode))
        kind = GivenKind::File;
    else if (S_ISDIR(info.st_mode))
        kind = GivenKind::Folder;
    else
        kind = S_ISLNK(info.st_mode) ? GivenKind::Link : GivenKind::Other;
    return {};
}
