/*
 * Mounts a tmpfs of limited size, fills it on request and detaches it at destruction. When the
 * mount fails the error number is kept, and CrossDevice skips its tests with that reason.
 */
#include "support/small_disk.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>

SmallDisk::SmallDisk(const std::filesystem::path& folder, const char* size) : folder_(folder) {
    std::filesystem::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    error_ = mounted_ ? 0 : errno;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open.
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::Fill(std::uintmax_t free) const {
    struct statvfs info {};
    ASSERT_EQ(::statvfs(folder_.c_str(), &info), 0);
    // Blocks times block size: 256 free blocks of 4096 bytes are 1048576, so with free at 4096 the
    // filler gets 1044480 bytes.
    const std::uintmax_t available = static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
    ASSERT_GE(available, free);
    WriteFile(folder_ / "filler", std::string(available - free, 'x'));
}

void CrossDevice::SetUp() {
    if (!mount_.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mount_.error());
    std::filesystem::create_directories(disk);
}
