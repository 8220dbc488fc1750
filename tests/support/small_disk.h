#pragma once

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

/// A small tmpfs mounted on a folder (made when missing) for the life of the object: a second file system, or a
/// disk that can be filled. mounted() is false where the test may not mount (not root, no mount namespace).
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, const char* size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    /// Why the mount failed, as the system's error number.
    int error() const { return error_; }
    /// Fills the disk with one file until only free bytes are left.
    void Fill(std::uintmax_t free) const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    int error_ = 0;
};

/// A test folder with a tmpfs mounted inside it: a move between the two crosses file systems. Skips where the test
/// may not mount.
class CrossDevice : public testing::Test {
protected:
    void SetUp() override;

    TempFolder temp;
    const std::filesystem::path disk = temp.path() / "disk";
    const std::filesystem::path mounted = temp.path() / "mounted";

private:
    SmallDisk mount_{mounted, "16m"};
};
