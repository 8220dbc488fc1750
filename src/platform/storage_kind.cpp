#include "platform/storage_kind.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sys/vfs.h>

namespace {

// The f_type values of statfs for file systems whose reads wait on a peer.
constexpr std::uint32_t kRemoteTypes[] = {
    0x6969,     // NFS
    0x517B,     // SMB (the old client)
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2 and SMB3
    0x01021997, // 9p (virtual machines' shared folders among them)
    0x00C36400, // Ceph
    0x5346414F, // AFS
    0x6B414653, // kAFS
    0x73757245, // Coda
    0x564C,     // NCP
    0x65735546, // FUSE (sshfs, rclone, GlusterFS, ...)
};

} // namespace

bool OnRemoteFileSystem(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0)
        return false;
    const auto type = static_cast<std::uint32_t>(info.f_type);
    return std::find(std::begin(kRemoteTypes), std::end(kRemoteTypes), type) != std::end(kRemoteTypes);
}
