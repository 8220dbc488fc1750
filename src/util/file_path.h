#pragma once

#include <string>
#include <string_view>

/// The UTF-8 form the system takes for path; empty when the path holds a NUL or has no UTF-8 form.
std::string SystemForm(std::wstring_view path);
