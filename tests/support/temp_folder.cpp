/*
 * Gives tests a folder of their own, plus small helpers to write and read files and to turn paths
 * into wide text and back. The constructor throws when the folder cannot be made, while the
 * destructor swallows every filesystem error so that cleanup cannot end the test run. Paths pass
 * through UTF-8 on their way to and from wide text.
 */
#include "support/temp_folder.h"

#include "util/encoding.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(const std::filesystem::path& parent) {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and afterwards holds the real name.
    std::string pattern = (parent / "quadrel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so everything goes.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the second test the permissions of a link's
        // target outside the folder would change. The iterator enters a folder on the next
        // increment, after it has been made readable here.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    // The loop visits what lies below path_, not path_ itself.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::wstring TempFolder::wide(const std::filesystem::path& relative) const {
    // Joining an empty path would add a trailing separator.
    return ToWide(relative.empty() ? path_ : path_ / relative);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::filesystem::path FromWide(const std::wstring& path) {
    return std::filesystem::path(WideToUtf8(path));
}

std::wstring ToWide(const std::filesystem::path& path) {
    return Utf8ToWide(path.string());
}
