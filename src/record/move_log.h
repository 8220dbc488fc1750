#pragma once

#include <string>

/// folder + separator (unless there is one) + "merrowin/log.log".
std::wstring MoveLogPath(const std::wstring& folder);
