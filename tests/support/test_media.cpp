/*
 * Looks up media files in the folder the build sets and copies them for tests; a missing file
 * throws with its path.
 */
#include "support/test_media.h"

#include <stdexcept>

std::filesystem::path TestMedia(const std::string& name) {
    std::filesystem::path path = std::filesystem::path(QUADREL_TEST_MEDIA_DIR) / name;
    if (!std::filesystem::exists(path))
        throw std::runtime_error("missing test media " + path.string());
    return path;
}

std::filesystem::path CopyTestMedia(const std::string& name, const std::filesystem::path& target) {
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path());
    // Without an overwrite option copy_file throws when target already exists.
    std::filesystem::copy_file(TestMedia(name), target);
    return target;
}
