#pragma once

#include <string>

/// Whether path lies on a file system that answers each read after a round trip: one reached over a network
/// (NFS, SMB, 9p, Ceph, AFS and the like) or served by a program in user space (FUSE, such as sshfs). There,
/// reading more files at a time hides the wait. False for a local file system and when it cannot be told.
bool OnRemoteFileSystem(const std::string& path);
