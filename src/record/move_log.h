#pragma once

#include <string>
#include <string_view>

/// folder + separator (unless there is one) + "merrowin/log.log".
std::string MoveLogPath(std::string_view folder);
