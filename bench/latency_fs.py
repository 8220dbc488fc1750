#!/usr/bin/python3
"""A view of a folder that refuses every write and waits a fixed time before answering each read request, as a
network share does. A file whose name starts with /.reads (never listed) holds the number of read requests
answered so far, its own not counted; read it under a new name each time (/.reads.1, /.reads.2, ...), since the
kernel keeps a file's pages and attributes for a while.

Usage: latency_fs.py SOURCE MOUNTPOINT [MILLISECONDS] [ro]   (5 unless given; stays in the foreground; unmount with
umount or fusermount -u). With ro the view is mounted read-only, as a read-only share or snapshot is; without it,
it looks writable but refuses every write. Needs Debian's python3-fusepy and libfuse2.
"""
import errno
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

COUNTER = "/.reads"


def is_counter(path):
    return path.startswith(COUNTER)


class LatencyFs(Operations):
    def __init__(self, root, delay):
        self.root = os.path.realpath(root)
        self.delay = delay
        self.reads = 0
        self.counting = threading.Lock()

    def _path(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def _counter_text(self):
        with self.counting:
            return b"%d\n" % self.reads

    def getattr(self, path, fh=None):
        if is_counter(path):
            now = time.time()
            return {"st_mode": 0o100444, "st_nlink": 1, "st_size": 32, "st_atime": now, "st_mtime": now,
                    "st_ctime": now}
        st = os.lstat(self._path(path))
        return {key: getattr(st, key) for key in ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_atime",
                                                  "st_mtime", "st_ctime", "st_blocks")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def readlink(self, path):
        return os.readlink(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                  "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        if is_counter(path):
            return 0
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        if is_counter(path):
            return self._counter_text().ljust(32)[offset:offset + size]
        with self.counting:
            self.reads += 1
        time.sleep(self.delay)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        if not is_counter(path):
            os.close(fh)
        return 0


def main():
    if len(sys.argv) not in (3, 4, 5) or (len(sys.argv) == 5 and sys.argv[4] != "ro"):
        sys.exit(__doc__)
    delay = float(sys.argv[3] if len(sys.argv) >= 4 else 5) / 1000
    read_only = len(sys.argv) == 5
    # Threads answer requests side by side, as a share serves several readers at once; the page cache stays the
    # kernel's, so a dropped cache makes every read a request again.
    # Unless asked, not mounted read-only: a program that checks that a folder is writable sees a writable share,
    # while every write is still refused.
    options = {"ro": True} if read_only else {}
    FUSE(LatencyFs(sys.argv[1], delay), sys.argv[2], foreground=True, nothreads=False, allow_other=True,
         fsname="latency_fs", **options)


if __name__ == "__main__":
    main()
