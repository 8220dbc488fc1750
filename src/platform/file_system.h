#pragma once

#include <string>
#include <string_view>
#include <vector>

// The narrow file functions of the program. A "narrow" operation requires the path to have a narrow form (see
// util/encoding.h; every path with a UTF-8 form has one but for a few private-use characters) and then calls the
// system with the UTF-8 form of the wide path.

/// True when path is (or links to) a regular file that opens for reading; a FIFO or device gives false and never
/// blocks.
/// No narrow-form check. A path with a NUL inside names nothing.
bool FileExists(std::wstring_view path);

/// FileExists on the system form of a path.
bool IsReadableRegularFile(const std::string& path);

/// MoveFileNoReplace on the system forms of two paths. Returns 0, or the system's error number (EEXIST when
/// something lies at to, ENOENT when nothing lies at from).
int MoveWithoutReplacing(const std::string& from, const std::string& to);

/// True when the path has a narrow form and exists (file or folder).
bool PathExists(std::wstring_view path);

/// True when the path exists, whatever its narrow form.
bool PathFileExistsW(std::wstring_view path);

/// Creates one folder (narrow). True when it was created, or exists as a folder afterwards because another
/// thread made it meanwhile.
bool CreateFolder(std::wstring_view path);

/// Creates every missing folder of the chain (narrow). An absolute path is walked from the root and a relative one
/// from the current folder. The empty path and the root alone give true without any work. A folder that another
/// thread makes meanwhile counts as made. True when the chain is in place; false at the first folder that cannot be
/// created (one under a file, one without a narrow form); folders made before it stay.
bool CreateDirectories(std::wstring_view path, wchar_t separator);

/// Moves a file (narrow), never replacing an existing target. Across file systems the content is copied into a
/// new temporary file in the target folder with the owner, group, mode, access and modification times and extended
/// attributes of the source (each as far as this process may set it: only root gives a file to another owner),
/// flushed, linked into place and only then is the source removed; on any failure the temporary file is removed
/// and the source stays. False when the file did not move.
bool MoveFileNoReplace(std::wstring_view from, std::wstring_view to);

/// The same move between two folders given by descriptor (AT_FDCWD, or any folder descriptor, O_PATH ones too),
/// with names relative to them as the system takes them (UTF-8, no check). A link at the last piece of from is
/// moved itself, never followed. Returns 0, or the system's error number.
int MoveFileAtNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to);

/// The name of the temporary file beside target (a file name, no folder) that a move across file systems copies
/// into: it follows from the target's name alone, so a record of the move names its temporary file as well.
std::string MoveTemporaryName(std::string_view target);

/// The path of that temporary file for a move to target (a path, or a name relative to a folder): beside it.
std::string MoveTemporaryBeside(const std::string& target);

/// True when path names a folder at the top of a file system: "/", or a folder another file system is mounted on.
/// Links are followed. False for anything else, and for a path that cannot be examined.
bool IsFileSystemRoot(std::wstring_view path);

/// True when path names the user's home folder ($HOME, else the password database's entry), in any spelling:
/// the two are compared as folders, not as texts.
bool IsHomeFolder(std::wstring_view path);

/// The full path of the running executable, or the empty string.
std::wstring ExecutablePath();
