#pragma once

#include <string>

struct MediaInfoApi;

/// True when the MediaInfo library is loaded with every entry point it needs. Loads it at the first call and
/// tries again at later calls while it is missing; safe on several threads at once.
bool MediaInfoAvailable();

/// For tests: the name the library is loaded by from now on ("libmediainfo.so.0" unless set). Forgets the
/// library loaded so far, so the next use loads by the new name. Call only while no handle is in use.
void SetMediaInfoLibraryName(const std::string& name);

/// One MediaInfo handle, owned by one thread. Without the library there is no handle and every operation fails.
class CMediaInfo {
public:
    /// Creates the handle, loading the library when needed.
    CMediaInfo();
    /// Deletes the handle (after closing any file it holds).
    ~CMediaInfo();
    CMediaInfo(const CMediaInfo&) = delete;
    CMediaInfo& operator=(const CMediaInfo&) = delete;

    bool valid() const { return handle_ != nullptr; }
    /// Opens and parses the file. False when there is no handle or the library cannot open the file.
    bool Open(const std::wstring& path);
    /// A parameter of the first video stream as text, searched by name ("Width", "Height"); empty when absent.
    std::wstring VideoText(const std::wstring& parameter);
    /// Lets go of the file the handle has open.
    void Close();

private:
    const MediaInfoApi* api_ = nullptr;
    void* handle_ = nullptr;
};
