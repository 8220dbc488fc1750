#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct MediaInfoApi;

/// The width and height texts of a file's first video stream, exactly as MediaInfo gives them.
struct VideoSize {
    std::wstring width;
    std::wstring height;
};

/// Which picture of a file is measured, and how. The default is the first video stream, as stored.
struct MeasureChoice {
    /// The size as the picture is shown: the width scaled by a pixel aspect ratio other than 1 where the library
    /// reports one (the exact fraction it stands for, rounded to the nearest whole pixel, a half up), then the sides
    /// swapped for a rotation of 90 or 270 degrees.
    bool displayed = false;
    /// The main picture: the video stream the file marks as default where it marks one (the largest of several),
    /// else the largest by area; the first of equals. Matroska and WebM mark a track by its default flag, MP4 and
    /// QuickTime by its enabled flag; other containers mark none.
    bool mainStream = false;
};

/// What measuring a file found.
enum class MeasureStatus {
    Measured,       ///< both texts are there
    NoVideoSize,    ///< the library could not open the file, or found no width or height
    LibraryMissing, ///< the library could not be loaded with every entry point
};

/// How a file is read for its picture size.
struct ReadLimits {
    /// False: every file is opened the library's default way, which reads most of the file.
    bool limited = true;
    /// The most bytes a limited read gives the library before it must answer with what it has.
    std::uint64_t budget = 256 * 1024;
    /// The budget of a second limited read, made when the first was cut short without a size.
    std::uint64_t wideBudget = 16 * 1024 * 1024;
};

/// What the measurements of one library object read so far.
struct ReadCounts {
    std::uint64_t files = 0;     ///< measurements that opened a file
    std::uint64_t bytes = 0;     ///< bytes the limited reads gave the library
    std::uint64_t requests = 0;  ///< reads from the disk the limited reads made
    std::uint64_t fullReads = 0; ///< files read again the default way because a limited read found no size
};

/// The MediaInfo library, loaded by name at first use and again at each later use while it is missing. Safe on
/// several threads at once; every thread gets its own library handle per measurement.
class CMediaInfoLibrary {
public:
    /// name: what the library is loaded by; tests point it at a missing one. limits: how files are read.
    explicit CMediaInfoLibrary(std::string name = "libmediainfo.so.0", ReadLimits limits = {});
    ~CMediaInfoLibrary();
    CMediaInfoLibrary(const CMediaInfoLibrary&) = delete;
    CMediaInfoLibrary& operator=(const CMediaInfoLibrary&) = delete;

    /// True when the library is loaded with every entry point it needs.
    bool Available();

    /// Reads the width and height of path's first video stream into size, exactly as the library gives them in
    /// its default configuration. A regular file larger than the budget is first read only in part: the library
    /// parses no more than it needs for a first answer, and no more than the budget. When that gives no width or
    /// height (or a transport stream's answer may lack a stream), the file is opened again the library's default
    /// way, as every smaller file is. The file is closed again before this returns, so it can be moved
    /// at once.
    /// The path is the system's bytes; only the library's own open is handed its wide text.
    MeasureStatus Measure(const std::string& path, VideoSize& size);
    /// The same for the picture and the kind of size choice names; a size that is scaled or turned is written as
    /// decimal numbers. With roundTrips (the file lies where every request waits for a peer: a network share, a
    /// FUSE mount), a file within the first budget is read in one request and given to the library from memory as
    /// well, instead of the library's own open, which opens and reads the file anew for every format it tries; a
    /// file in which the library then recognises nothing has no video size.
    MeasureStatus Measure(const std::string& path, VideoSize& size, const MeasureChoice& choice,
                          bool roundTrips = false);

    /// What the measurements so far read (for the benchmarks).
    ReadCounts Counts() const;

private:
    const MediaInfoApi* Load();

    const std::string name_;
    const ReadLimits limits_;
    std::atomic<std::uint64_t> files_{0};
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> fullReads_{0};
    std::mutex loadLock_;
    std::atomic<const MediaInfoApi*> api_{nullptr};
    std::unique_ptr<MediaInfoApi> table_;
    void* module_ = nullptr;
};
