#pragma once

#include "record/move_record.h"

#include <string>
#include <string_view>
#include <vector>

/// The folder the readable lines of a record were written for, found from the lines alone, or the empty text when
/// they were written for folder itself (a path of any line lies inside it) or name no one place. Each line names
/// the deepest folder its two paths share; the place is the deepest folder that holds those of more than half of
/// the lines, and is neither folder, nor above it, nor inside it.
std::string PlaceOfLines(const std::vector<RecordLine>& lines, std::string_view folder);

/// Rewrites every readable line whose two paths lie strictly inside place so that they lie at the same spot inside
/// folder instead, in their plain spelling. The other lines stay as they are: they name another place.
void RelocateLines(std::vector<RecordLine>& lines, std::string_view place, std::string_view folder);
