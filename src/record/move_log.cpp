/*
 * Forms the log path whose fixed ending CMoveRecord cuts off again.
 */
#include "record/move_log.h"

std::string MoveLogPath(std::string_view folder) {
    std::string path(folder);
    // An empty folder gives a relative path, not "/merrowin/log.log".
    if (!path.empty() && !path.ends_with('/'))
        path += '/';
    return path + "merrowin/log.log";
}
