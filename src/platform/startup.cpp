#include "platform/startup.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <malloc.h>

void PrepareProcess() {
    // A block of 128 KiB or more is mapped for itself and goes back to the system when freed. Without this, glibc
    // raises the threshold to the largest block freed so far: the buffers that each file's reads and the library
    // take for a moment then come from the heap, and the holes they leave between the paths a pass keeps stay
    // resident, some 70 bytes a file.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // MediaInfo turns wide file names into bytes with LC_CTYPE; under "C" every non-ASCII name fails to open.
    if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}
