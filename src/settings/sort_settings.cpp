#include "settings/sort_settings.h"

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "util/encoding.h"
#include "util/path.h"
#include "util/strings.h"

// Debian builds SimpleIni's wide class on ICU's UTF-16 characters (the generic converter is not shipped) and
// keeps the template bodies behind SI_IMPLEMENTATION; compiling them here keeps the library header-only for us.
#define SI_CONVERT_ICU
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char16_t* kSection = u"INI_PRESUFFIX";
constexpr const char16_t* kRememberKey = u"INI_REMPATH";
constexpr const char16_t* kFoldersKey = u"INI_PATH_DIRS";
constexpr const char16_t* kFilesKey = u"INI_PATH_FILES";
constexpr const char16_t* kSuffixesKey = u"INI_FILE_SUFFIXS";
// The choices below are written only when they differ from their defaults, so that a file of someone who never
// made one keeps its five lines.
constexpr const char16_t* kHiddenKey = u"INI_HIDDEN_DIRS";
constexpr const char16_t* kExcludeKey = u"INI_EXCLUDE";
constexpr const char16_t* kMaxDepthKey = u"INI_MAX_DEPTH";
constexpr const char16_t* kFolderNameKey = u"INI_FOLDER_NAME";
constexpr const char16_t* kDisplayedSizeKey = u"INI_DISPLAYED_SIZE";
constexpr const char16_t* kMainStreamKey = u"INI_MAIN_STREAM";
constexpr const char16_t* kWorkersKey = u"INI_WORKERS";

std::wstring ListValue(const CSimpleIniW& ini, const char16_t* key, const std::vector<std::wstring>& current) {
    std::u16string fallback = WideToUtf16(JoinList(current));
    return Utf16ToWide(ini.GetValue(kSection, key, fallback.c_str()));
}

} // namespace

std::wstring SettingsFilePath() {
    return SettingsPathFor(ExecutablePath());
}

std::wstring SettingsPathFor(const std::wstring& executable) {
    if (executable.empty())
        return {};
    // Only the file name's extension goes: a dot in a folder name must not cut the path.
    std::wstring extension = ExtensionPart(executable);
    return executable.substr(0, executable.size() - extension.size()) + L".ini";
}

int LoadSettings(const std::wstring& path, SortSettings& settings) {
    const int error = ReadSettings(path, settings);
    if (error == ENOENT) {
        SaveSettings(path, settings);
        return 0;
    }
    return error;
}

int ReadSettings(const std::wstring& path, SortSettings& settings) {
    CSimpleIniW ini;
    ini.SetUnicode(true);
    std::string utf8;
    std::string content;
    if (WideToUtf8(path, utf8)) {
        // Only a path where no file is (nothing, or a link to nothing) is a missing file: a file that is there but
        // cannot be read keeps its choices, and the caller must not put defaults in its place.
        struct stat info {};
        if (::stat(utf8.c_str(), &info) != 0)
            return errno;
        if (!S_ISREG(info.st_mode))
            return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        // A few lines of choices never come near the limit: a larger file is no settings file of ours, and
        // reading it would cost the run its time and memory.
        if (info.st_size > kMostSettingsBytes)
            return EFBIG;
        if (!ReadWholeFile(utf8, content))
            return errno != 0 ? errno : EIO;
        if (content.size() > static_cast<std::size_t>(kMostSettingsBytes))
            return EFBIG;
        if (ini.LoadData(content) < 0)
            ini.Reset();
    }

    settings.rememberPaths = ini.GetBoolValue(kSection, kRememberKey, settings.rememberPaths);
    settings.folders = SplitString(ListValue(ini, kFoldersKey, settings.folders), L"|");
    settings.files = SplitString(ListValue(ini, kFilesKey, settings.files), L"|");
    settings.suffixes = SplitString(ListValue(ini, kSuffixesKey, settings.suffixes), L"|");
    settings.hiddenFolders = ini.GetBoolValue(kSection, kHiddenKey, settings.hiddenFolders);
    if (const char16_t* exclude = ini.GetValue(kSection, kExcludeKey, nullptr)) {
        settings.exclude = SplitString(Utf16ToWide(exclude), L"|");
        std::erase(settings.exclude, std::wstring());
    }
    const long depth = ini.GetLongValue(kSection, kMaxDepthKey, settings.maxDepth);
    settings.maxDepth = depth < 0 ? -1 : static_cast<int>(std::min<long>(depth, 1 << 20));
    settings.displayedSize = ini.GetBoolValue(kSection, kDisplayedSizeKey, settings.displayedSize);
    settings.mainStream = ini.GetBoolValue(kSection, kMainStreamKey, settings.mainStream);
    if (const char16_t* folderName = ini.GetValue(kSection, kFolderNameKey, nullptr))
        settings.folderName = Utf16ToWide(folderName);
    // A count out of range is the program's own choice rather than a guess at what was meant.
    const long workers = ini.GetLongValue(kSection, kWorkersKey, settings.workers);
    settings.workers = workers < 1 || workers > kMostWorkers ? 0 : static_cast<int>(workers);
    return 0;
}

int SaveSettings(const std::wstring& path, const SortSettings& settings) {
    CSimpleIniW ini;
    ini.SetUnicode(true);
    ini.SetBoolValue(kSection, kRememberKey, settings.rememberPaths);
    ini.SetValue(kSection, kFoldersKey, WideToUtf16(JoinList(settings.folders)).c_str());
    ini.SetValue(kSection, kFilesKey, WideToUtf16(JoinList(settings.files)).c_str());
    ini.SetValue(kSection, kSuffixesKey, WideToUtf16(JoinList(settings.suffixes)).c_str());
    const SortSettings defaults;
    if (settings.hiddenFolders != defaults.hiddenFolders)
        ini.SetBoolValue(kSection, kHiddenKey, settings.hiddenFolders);
    if (!settings.exclude.empty())
        ini.SetValue(kSection, kExcludeKey, WideToUtf16(JoinList(settings.exclude)).c_str());
    if (settings.maxDepth != defaults.maxDepth)
        ini.SetLongValue(kSection, kMaxDepthKey, settings.maxDepth);
    if (settings.displayedSize != defaults.displayedSize)
        ini.SetBoolValue(kSection, kDisplayedSizeKey, settings.displayedSize);
    if (settings.mainStream != defaults.mainStream)
        ini.SetBoolValue(kSection, kMainStreamKey, settings.mainStream);
    if (settings.folderName != defaults.folderName)
        ini.SetValue(kSection, kFolderNameKey, WideToUtf16(settings.folderName).c_str());
    if (settings.workers != defaults.workers)
        ini.SetLongValue(kSection, kWorkersKey, settings.workers);

    std::string saved;
    std::string utf8;
    if (ini.Save(saved, true) < 0 || !WideToUtf8(path, utf8))
        return 0;
    // The library ends lines with LF on this platform; the file keeps CR LF.
    std::string bytes;
    bytes.reserve(saved.size() + 8);
    for (char c : saved) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    // A link is followed, and a file that may not be written stays as it is, as when it is opened in place.
    std::string target = utf8;
    if (char* resolved = ::realpath(utf8.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
        if (::access(target.c_str(), W_OK) != 0)
            return 0;
    }
    ReplaceFileContent(target, bytes);
    return 0;
}

std::wstring JoinList(const std::vector<std::wstring>& list) {
    std::wstring joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            joined += L'|';
        joined += list[i];
    }
    return joined;
}
