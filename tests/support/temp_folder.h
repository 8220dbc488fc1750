#pragma once

#include <filesystem>
#include <string>

/// A fresh, empty folder under the system's temporary folder, removed with everything in it at destruction.
class TempFolder {
public:
    TempFolder();
    /// The same under parent instead of the system's temporary folder.
    explicit TempFolder(const std::filesystem::path& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The folder (or a path below it) as the program's wide text.
    std::wstring wide(const std::filesystem::path& relative = {}) const;

private:
    std::filesystem::path path_;
};

/// Writes bytes to a file, creating its parent folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
/// The whole content of a file, or the empty string when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
/// A path from the program's wide text.
std::filesystem::path FromWide(const std::wstring& path);
/// The program's wide text of a path.
std::wstring ToWide(const std::filesystem::path& path);
