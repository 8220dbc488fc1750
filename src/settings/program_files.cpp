/*
 * Works out where the settings and history live, looking beside the executable first and in the
 * environment second. LocateProgramFiles only computes paths; CreateProgramFolders takes its
 * result and makes the folders. An empty path stands for "no place" in each helper, so a failed
 * lookup ends as an empty member rather than an error.
 */
#include "settings/program_files.h"

#include "platform/file_system.h"
#include "settings/sort_settings.h"
#include "util/encoding.h"
#include "util/path.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

const wchar_t* const kPortableMarker = L".portable";
const wchar_t* const kProgramFolder = L"quadrel";
const wchar_t* const kSettingsName = L"quadrel.ini";

// "/opt/app" gives "/opt" and "app" gives nothing. "/app" must give "/", since cutting at 0 would
// leave the empty string that means no folder.
std::wstring FolderOf(const std::wstring& path) {
    std::size_t last = path.rfind(kSeparator);
    if (last == std::wstring::npos)
        return {};
    return last == 0 ? std::wstring(1, kSeparator) : path.substr(0, last);
}

// A value that is not absolute or not UTF-8 cannot name a folder reliably, so it counts as unset, as the XDG base
// directory rules ask for relative paths.
std::wstring AbsolutePath(const char* value) {
    std::wstring path;
    if (value == nullptr || value[0] != '/' || !Utf8ToWide(value, path))
        return {};
    return path;
}

std::wstring HomeFolder(const EnvironmentLookup& lookup) {
    // An empty HOME falls through to the user database, but a relative one does not: AbsolutePath
    // turns it into no home at all.
    if (const char* home = lookup("HOME"); home != nullptr && home[0] != '\0')
        return AbsolutePath(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to report; cast to size_t, that would request an
    // enormous buffer.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with found null, so both are tested. pw_dir points into
    // buffer and is converted before that goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return AbsolutePath(found->pw_dir);
}

// The XDG base folder named by variable, else fallback below the home folder.
std::wstring BaseFolder(const EnvironmentLookup& lookup, const char* variable, const wchar_t* fallback) {
    std::wstring folder = AbsolutePath(lookup(variable));
    if (!folder.empty())
        return folder;
    std::wstring home = HomeFolder(lookup);
    return home.empty() ? std::wstring() : AppendSeparator(home) + fallback;
}

} // namespace

ProgramFiles LocateProgramFiles(const std::wstring& executablePath, const EnvironmentLookup& lookup) {
    ProgramFiles files;
    std::wstring executableFolder = FolderOf(executablePath);
    if (!executableFolder.empty() && FileExists(AppendSeparator(executableFolder) + kPortableMarker)) {
        files.portable = true;
        files.settingsFile = SettingsPathFor(executablePath);
        files.historyFolder = executableFolder;
        return files;
    }
    std::wstring config = BaseFolder(lookup, "XDG_CONFIG_HOME", L".config");
    // Each place is resolved on its own, so one member can be set while the other stays empty.
    if (!config.empty())
        files.settingsFile = AppendSeparator(config) + kProgramFolder + kSeparator + kSettingsName;
    std::wstring state = BaseFolder(lookup, "XDG_STATE_HOME", L".local/state");
    if (!state.empty())
        files.historyFolder = AppendSeparator(state) + kProgramFolder;
    return files;
}

ProgramFiles LocateProgramFiles(const std::wstring& executablePath) {
    return LocateProgramFiles(executablePath, [](const char* name) { return std::getenv(name); });
}

bool CreateProgramFolders(const ProgramFiles& files) {
    bool created = true;
    for (const std::wstring& folder : {FolderOf(files.settingsFile), files.historyFolder}) {
        // An empty folder is skipped without counting as a failure, and a failed one does not stop
        // the next.
        if (!folder.empty() && !CreateDirectories(folder, kSeparator))
            created = false;
    }
    return created;
}
