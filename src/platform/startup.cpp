#include "platform/startup.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

void PrepareProcess() {
    // MediaInfo turns wide file names into bytes with LC_CTYPE; under "C" every non-ASCII name fails to open.
    if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}
