#pragma once

#include "cli/path_intake.h"
#include "run/run.h"

#include <string>
#include <vector>

// What quadrel-cli says before a run that sorts, from the one walk of the folders it is given (FindRunFiles).

/// The question before a run that sorts, in lines of at most columns terminal columns: how many files of which
/// folders (found: the walk of intake's folders, one entry each), where they go, and the command that undoes it.
std::wstring WarningText(const PathIntake& intake, const std::vector<FolderFiles>& found, bool restore, bool watch,
                         const std::wstring& folderName, int columns);

/// The entries of the suffix list that match no file the walk of the folders found, each once; an empty list, or
/// one of empty entries alone, as the one text it was typed as. A list given on the command line is checked entry by
/// entry, the settings file's only as a whole, since it serves many folders. Empty when the folders hold no file at
/// all, or when the list takes every file.
std::vector<std::wstring> UnmatchedSuffixes(const std::vector<FolderFiles>& found,
                                            const std::vector<std::wstring>& suffixes, bool typed);
