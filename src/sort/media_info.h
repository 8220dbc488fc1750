#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

struct MediaInfoApi;

/// The width and height texts of a file's first video stream, exactly as MediaInfo gives them.
struct VideoSize {
    std::wstring width;
    std::wstring height;
};

/// What measuring a file found.
enum class MeasureStatus {
    Measured,       ///< both texts are there
    NoVideoSize,    ///< the library could not open the file, or found no width or height
    LibraryMissing, ///< the library could not be loaded with every entry point
};

/// The MediaInfo library, loaded by name at first use and again at each later use while it is missing. Safe on
/// several threads at once; every thread gets its own library handle per measurement.
class CMediaInfoLibrary {
public:
    /// name: what the library is loaded by; tests point it at a missing one.
    explicit CMediaInfoLibrary(std::string name = "libmediainfo.so.0");
    ~CMediaInfoLibrary();
    CMediaInfoLibrary(const CMediaInfoLibrary&) = delete;
    CMediaInfoLibrary& operator=(const CMediaInfoLibrary&) = delete;

    /// True when the library is loaded with every entry point it needs.
    bool Available();

    /// Reads the width and height of path's first video stream into size. The file is closed again before this
    /// returns, so it can be moved at once.
    MeasureStatus Measure(const std::wstring& path, VideoSize& size);

private:
    const MediaInfoApi* Load();

    const std::string name_;
    std::mutex loadLock_;
    std::atomic<const MediaInfoApi*> api_{nullptr};
    std::unique_ptr<MediaInfoApi> table_;
    void* module_ = nullptr;
};
