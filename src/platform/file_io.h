#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

// Whole-file reads and writes for the program's own small files (move logs, settings, history). Paths are in
// their UTF-8 form.

/// Bytes handed over a piece at a time: each call puts the next piece in piece and returns true, or returns false
/// when there is no more. A large file is never held whole in memory that way.
using BytePieces = std::function<bool(std::string& piece)>;

/// The pieces of bytes given whole: one piece, handed over (moved) when asked for.
BytePieces OnePiece(std::string bytes);

/// Writes all of bytes to fd, going on after interruptions. False on any error.
bool WriteAll(int fd, std::string_view bytes);

/// The whole content of the file at path (opened without blocking, so a FIFO never hangs). False when it cannot
/// be opened or read to its end, with errno saying why.
bool ReadWholeFile(const std::string& path, std::string& content);

/// Gives the file open at fd the owner and group of like, as far as this process may: only a privileged process
/// gives a file away, any other keeps it and sets the group where it is a member. False only on another failure.
bool GiveOwner(int fd, const struct stat& like);

/// Replaces the file at path with bytes: a new file beside it is written, flushed and renamed over it, so the old
/// file stays whole until the new one is complete on disk. The new file takes the owner, group and mode of the file
/// it replaces (the owner as far as GiveOwner can); with no file there it is created with mode 0666 under the
/// umask, as a file written in place would be. False when anything fails; no new file is left behind then.
bool ReplaceFileContent(const std::string& path, std::string_view bytes);

/// True when name is that of the new file a replacement of the file named target writes beside it
/// ("TARGET.tmp-PID-NUMBER"): what a replacement killed before its rename leaves.
bool IsReplacementOf(std::string_view name, std::string_view target);

/// The same replacement for the file name relative to the folder descriptor folder (AT_FDCWD, or any folder
/// descriptor, O_PATH ones too). A link at name is replaced itself, never followed.
bool ReplaceFileContentAt(int folder, const std::string& name, std::string_view bytes);
/// The same, with the new content given in pieces, each asked for once, in order.
bool ReplaceFileContentAt(int folder, const std::string& name, const BytePieces& pieces);
