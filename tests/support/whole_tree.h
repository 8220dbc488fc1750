#pragma once

#include "support/temp_folder.h"

#include <filesystem>
#include <map>
#include <string>

/// Every entry below folder: regular files with their content, folders, links and other kinds by a mark.
inline std::map<std::string, std::string> WholeTree(const std::filesystem::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            tree[name] = "<link>";
        else if (entry.is_regular_file())
            tree[name] = ReadFile(entry.path());
        else if (entry.is_directory())
            tree[name] = "<folder>";
        else
            tree[name] = "<other>";
    }
    return tree;
}
