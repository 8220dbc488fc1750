#pragma once

#include <string>

class CFileOperations;

// What a move across file systems leaves behind when the process dies part-way, and which of it may go. Such a move
// copies the file into a temporary one beside its new place (named by MoveTemporaryName), links that in, removes the
// temporary name and only then the source. The rules here decide on what the file operations show, so a preview
// finds exactly what the run finds and removes. Nothing is ever removed that may be the only copy of a file, and
// no file of the user's is removed for its name alone.

/// Removes the temporary file that a move of from to to, killed part-way, left beside to, when it is provably that
/// move's copy: a second name of the file now at to, or a file of its own (one name) holding the start of the
/// content of from, which is still in place. Anything else under its name stays; no link is followed. True when it
/// was removed.
bool RemoveMoveLeftover(CFileOperations& files, const std::string& from, const std::string& to);

/// Removes to when it is a second, complete copy of the file at from, as a move killed after placing the copy and
/// before removing its source leaves it: two regular files (no link followed), not one file under two names, of the
/// same size and bytes. The file at from is never touched, so the one whole copy stays. True when to was removed.
bool RemoveCopyOfSource(CFileOperations& files, const std::string& from, const std::string& to);
