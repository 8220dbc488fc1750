#pragma once

#include <string>

/// The system's text for an error number, such as "Permission denied".
std::wstring SystemErrorText(int error);
