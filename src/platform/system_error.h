#pragma once

#include "platform/file_error.h"

#include <string>
#include <string_view>

/// The system's text for an error number, such as "Permission denied".
std::wstring SystemErrorText(int error);

/// The system's text for error, preceded by the path it concerns when that is not subject, the file or folder a
/// message names already: "/videos/640_360: File exists". Empty for no error.
std::wstring SystemErrorText(const FileError& error, std::string_view subject);
