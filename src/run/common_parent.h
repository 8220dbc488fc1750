#pragma once

#include "util/path.h"

#include <string>
#include <vector>

/// The nearest folder above every file of files (at least one), comparing whole path pieces with letter case
/// counting: "/v/a1" is not above "/v/a10/y.mp4", and "/A" is not above "/a/n.mp4". Blanks belong to the names
/// they are in. Files that share nothing but the root give "/"; a first path without a separator is its own
/// result. The empty list gives the empty string.
std::wstring CommonParentFolder(const std::vector<std::wstring>& files, wchar_t separator = kSeparator);
