#pragma once

#include "support/temp_folder.h"

#include <filesystem>
#include <map>
#include <string>

/// Every regular file below root (relative path -> content), but for the lock file of a folder's move record,
/// which stays once a run has worked on the folder.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_regular_file() && relative != "merrowin/lock" && !relative.ends_with("/merrowin/lock"))
            files[relative] = ReadFile(entry.path());
    }
    return files;
}

/// What differs between two snapshots, one line per name (contents are long and mostly binary, so they are not
/// shown); empty when they are the same.
inline std::string TreeDifference(const std::map<std::string, std::string>& expected,
                                  const std::map<std::string, std::string>& actual) {
    std::string difference;
    for (const auto& [name, content] : expected) {
        auto found = actual.find(name);
        if (found == actual.end())
            difference += "missing: " + name + '\n';
        else if (found->second != content)
            difference += "other content: " + name + '\n';
    }
    for (const auto& [name, content] : actual) {
        if (!expected.contains(name))
            difference += "added: " + name + '\n';
    }
    return difference;
}
