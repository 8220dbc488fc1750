#include "record/move_log.h"

#include "util/path.h"

std::wstring MoveLogPath(const std::wstring& folder) {
    std::wstring path = AppendSeparator(folder);
    path += L"merrowin";
    path += kSeparator;
    path += L"log.log";
    return path;
}
