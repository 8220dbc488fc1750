#include "media/media_info.h"

#include "media/file_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cwchar>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// The library's C interface in its wide-character form (the names without the "A" of the narrow one).
struct MediaInfoApi {
    void* (*newHandle)();
    void (*deleteHandle)(void*);
    std::size_t (*open)(void*, const wchar_t*);
    void (*close)(void*);
    const wchar_t* (*get)(void*, int streamKind, std::size_t streamNumber, const wchar_t* parameter, int infoKind,
                          int searchKind);
    // The buffer interface, through which the caller reads the file; null when the library lacks it.
    const wchar_t* (*option)(void*, const wchar_t*, const wchar_t*);
    std::size_t (*bufferInit)(void*, std::uint64_t fileSize, std::uint64_t fileOffset);
    std::size_t (*bufferContinue)(void*, const std::uint8_t* buffer, std::size_t size);
    std::uint64_t (*bufferGoTo)(void*);
    std::size_t (*bufferFinalize)(void*);
};

namespace {

constexpr int kStreamGeneral = 0;
constexpr int kStreamVideo = 1;
constexpr int kInfoText = 1;
constexpr int kSearchByName = 0;
// Open_Buffer_Continue's status bit: the parser has seen all it wants.
constexpr std::size_t kStatusFinalized = 0x08;
// Open_Buffer_Continue_GoTo_Get's answer when the parser wants the bytes that follow.
constexpr std::uint64_t kNoSeek = ~std::uint64_t{0};
// The library is fed in pieces of 64 KiB, the size of its own reads, whatever size the reads from the disk have.
constexpr std::size_t kFeedSize = 64 * 1024;
// The most one read from the disk asks for: a wide budget is read in steps of this, since a parser that wants
// megabytes often stops after the first few.
constexpr std::uint64_t kLargestRead = 1024 * 1024;

template <typename Function> bool Resolve(void* module, const char* name, Function& function) {
    void* symbol = ::dlsym(module, name);
    function = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

/// One library handle, deleted (and its file closed) when it goes out of scope.
class CHandle {
public:
    explicit CHandle(const MediaInfoApi& api) : api_(api), handle_(api.newHandle()) {}
    ~CHandle() {
        if (handle_ != nullptr)
            api_.deleteHandle(handle_);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    bool Valid() const { return handle_ != nullptr; }
    void* Get() const { return handle_; }
    bool Open(const std::wstring& path) { return handle_ != nullptr && api_.open(handle_, path.c_str()) != 0; }
    std::wstring Text(int streamKind, const wchar_t* parameter, std::size_t stream = 0) {
        const wchar_t* text = api_.get(handle_, streamKind, stream, parameter, kInfoText, kSearchByName);
        return text == nullptr ? std::wstring() : std::wstring(text);
    }
    void Close() { api_.close(handle_); }

private:
    const MediaInfoApi& api_;
    void* handle_;
};

/// What a limited read gave the library.
struct LimitedRead {
    std::uint64_t given = 0;
    bool cut = false;               ///< stopped by the budget, not by the parser or the end of the file
    bool leftBehind = false;        ///< stopped where the parser asked for a place not read yet
    std::vector<std::uint8_t> head; ///< the bytes given from the start of the file before any seek
};

/// Gives the library the parts of file it asks for, from the start, following its seeks, until it has seen
/// all it wants at parse speed 0, the file ends or budget bytes were given. Every read from the disk asks for all
/// that the library may still be given from there, so a parse that stays in one place costs one request, and one
/// more per place it seeks to (an MP4 index at the end). With stayInPlace, a seek to bytes not read yet ends the
/// feed instead: the parser then answers from what it has seen.
LimitedRead FeedLimited(const MediaInfoApi& api, void* handle, CFileReader& file, std::uint64_t fileSize,
                        std::uint64_t budget, bool stayInPlace) {
    LimitedRead read;
    std::vector<std::uint8_t> buffer(kFeedSize);
    std::uint64_t offset = 0;
    bool fromStart = true;
    api.bufferInit(handle, fileSize, 0);
    for (;;) {
        if (offset >= fileSize)
            break;
        if (read.given >= budget) {
            read.cut = true;
            break;
        }
        std::uint64_t left = budget - read.given;
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kFeedSize, left));
        std::uint64_t reach = std::min(left, kLargestRead);
        // An index at the end of the file (MP4, MOV) runs to the end: read whole, a long film's index that is
        // larger than what is left of the budget costs no further request when the wider budget follows.
        if (fileSize - offset <= kLargestRead)
            reach = fileSize - offset;
        std::size_t got = file.Read(buffer.data(), want, offset, reach);
        if (got == 0)
            break;
        read.given += got;
        if (fromStart)
            read.head.insert(read.head.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
        if ((api.bufferContinue(handle, buffer.data(), got) & kStatusFinalized) != 0)
            break;
        std::uint64_t target = api.bufferGoTo(handle);
        if (target == kNoSeek) {
            offset += got;
        } else if (stayInPlace && target < fileSize && !file.Holds(target)) {
            read.leftBehind = true;
            break;
        } else {
            fromStart = false;
            offset = target;
            api.bufferInit(handle, fileSize, offset);
        }
    }
    api.bufferFinalize(handle);
    return read;
}

/// Counts the video streams that the program tables at the start of a transport stream declare (188-byte
/// packets, or 192-byte ones with a time code first). Returns -1 when data does not hold every program's table
/// whole in one packet, or is no transport stream.
int DeclaredTransportVideoStreams(const std::vector<std::uint8_t>& data) {
    std::size_t packetSize = 0;
    std::size_t syncAt = 0;
    for (std::size_t candidate : {std::size_t{188}, std::size_t{192}}) {
        std::size_t first = candidate - 188;
        if (data.size() >= first + 3 * candidate && data[first] == 0x47 && data[first + candidate] == 0x47 &&
            data[first + 2 * candidate] == 0x47) {
            packetSize = candidate;
            syncAt = first;
            break;
        }
    }
    if (packetSize == 0)
        return -1;
    std::vector<unsigned> programTables; // the table PIDs the program association table lists
    std::vector<unsigned> seenTables;
    std::vector<unsigned> videoPids;
    bool associationSeen = false;
    for (std::size_t at = syncAt; at + 188 <= data.size(); at += packetSize) {
        const std::uint8_t* packet = data.data() + at;
        if (packet[0] != 0x47)
            return -1;
        unsigned pid = ((packet[1] & 0x1Fu) << 8) | packet[2];
        bool unitStart = (packet[1] & 0x40) != 0;
        bool isTable = pid == 0 || std::find(programTables.begin(), programTables.end(), pid) != programTables.end();
        if (!unitStart || !isTable || (pid != 0 && !associationSeen))
            continue;
        std::size_t payload = 4;
        if ((packet[3] & 0x20) != 0)
            payload += 1 + packet[4];
        if ((packet[3] & 0x10) == 0 || payload >= 188)
            continue;
        std::size_t section = payload + 1 + packet[payload];
        if (section + 3 > 188)
            continue;
        const std::uint8_t* table = packet + section;
        std::size_t length = ((table[1] & 0x0Fu) << 8) | table[2];
        // A table continued in the next packet is not followed: the caller then reads the file in full.
        if (section + 3 + length > 188 || length < 9)
            return -1;
        // Offsets into the table; the last four bytes are its checksum.
        std::size_t end = 3 + length - 4;
        if (pid == 0 && table[0] == 0x00 && !associationSeen) {
            for (std::size_t entry = 8; entry + 4 <= end; entry += 4) {
                unsigned program = (static_cast<unsigned>(table[entry]) << 8) | table[entry + 1];
                if (program != 0)
                    programTables.push_back(((table[entry + 2] & 0x1Fu) << 8) | table[entry + 3]);
            }
            associationSeen = true;
        } else if (pid != 0 && table[0] == 0x02 &&
                   std::find(seenTables.begin(), seenTables.end(), pid) == seenTables.end()) {
            seenTables.push_back(pid);
            std::size_t infoLength = ((table[10] & 0x0Fu) << 8) | table[11];
            for (std::size_t entry = 12 + infoLength; entry + 5 <= end;) {
                unsigned type = table[entry];
                unsigned streamPid = ((table[entry + 1] & 0x1Fu) << 8) | table[entry + 2];
                // MPEG-1, MPEG-2, MPEG-4 part 2, AVC, SVC, MVC, JPEG 2000, HEVC, AVS, Dirac, VC-1.
                static constexpr unsigned kVideoTypes[] = {0x01, 0x02, 0x10, 0x1B, 0x1F, 0x20,
                                                           0x21, 0x24, 0x42, 0xD1, 0xEA};
                if (std::find(std::begin(kVideoTypes), std::end(kVideoTypes), type) != std::end(kVideoTypes) &&
                    std::find(videoPids.begin(), videoPids.end(), streamPid) == videoPids.end())
                    videoPids.push_back(streamPid);
                entry += 5 + (((table[entry + 3] & 0x0Fu) << 8) | table[entry + 4]);
            }
            if (seenTables.size() == programTables.size())
                return static_cast<int>(videoPids.size());
        }
    }
    return -1;
}

/// The whole number a text holds; false for anything else.
bool WholeNumber(const std::wstring& text, std::uint64_t& number) {
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return false;
    number = std::stoull(text);
    return true;
}

/// The decimal number a text holds; false for anything else.
bool DecimalNumber(const std::wstring& text, double& number) {
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    number = std::wcstod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(number);
}

/// A ratio as a fraction of whole numbers.
struct Fraction {
    std::uint64_t numerator = 1;
    std::uint64_t denominator = 1;
};

/// The largest denominator of a ratio taken back from its decimals: the sample aspect ratios that H.264 and MPEG-4
/// list go up to 160:99.
constexpr std::uint64_t kSimplestRatio = 100;

/// The fraction a ratio that the library prints with a few decimals stands for, such as "1.333" or "0.667": the
/// fraction with the smallest denominator, up to kSimplestRatio, that rounds to the text (4/3, 2/3), else the text
/// as it reads (1.001 is 1001/1000). False when the text is no positive decimal number.
bool PrintedRatio(const std::wstring& text, Fraction& ratio) {
    const std::size_t point = text.find(L'.');
    const std::wstring whole = text.substr(0, point);
    const std::wstring decimals = point == std::wstring::npos ? std::wstring() : text.substr(point + 1);
    const auto digits = [](const std::wstring& part) {
        return std::all_of(part.begin(), part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    };
    if (whole.empty() || whole.size() > 6 || decimals.size() > 6 || (point != std::wstring::npos && decimals.empty()) ||
        !digits(whole) || !digits(decimals))
        return false;
    // The text is printed / scale exactly.
    std::uint64_t scale = 1;
    for (std::size_t i = 0; i < decimals.size(); ++i)
        scale *= 10;
    const std::uint64_t printed = std::stoull(whole + decimals);
    if (printed == 0)
        return false;
    ratio = {printed, scale};
    // p/q rounds to the text when |p/q - printed/scale| <= 1/(2 scale), that is |2 p scale - 2 printed q| <= q.
    for (std::uint64_t denominator = 1; denominator <= kSimplestRatio && denominator < scale; ++denominator) {
        const std::uint64_t numerator = (2 * printed * denominator + scale) / (2 * scale);
        const std::uint64_t exact = 2 * numerator * scale;
        const std::uint64_t given = 2 * printed * denominator;
        if (numerator != 0 && (exact > given ? exact - given : given - exact) <= denominator) {
            ratio = {numerator, denominator};
            break;
        }
    }
    return true;
}

/// side times ratio, rounded to the nearest whole number, a half up; false when it does not fit.
bool Scaled(std::uint64_t side, const Fraction& ratio, std::uint64_t& scaled) {
    // Whole denominators first, then the rest, so that nothing overflows on the way.
    const std::uint64_t rest = side % ratio.denominator;
    return !__builtin_mul_overflow(side / ratio.denominator, ratio.numerator, &scaled) &&
           !__builtin_add_overflow(scaled, (2 * rest * ratio.numerator + ratio.denominator) / (2 * ratio.denominator),
                                   &scaled);
}

/// Whether the file is Matroska (or WebM, its subset).
bool IsMatroska(CHandle& handle) {
    const std::wstring format = handle.Text(kStreamGeneral, L"Format");
    return format == L"Matroska" || format == L"WebM";
}

/// Whether the file marks the stream as one to show. A Matroska or WebM track marks it with its default flag (the
/// library says "Yes" or "No"). An MP4 or QuickTime track has no default flag, only an enabled flag: the library says
/// nothing, or "Yes" for a track of an alternate group, for an enabled track, and "No", "Excluded" or the tracks it
/// falls back to for a disabled one. Other containers say nothing, and so mark every stream alike.
bool Marked(CHandle& handle, std::size_t stream, bool matroska) {
    const std::wstring flag = handle.Text(kStreamVideo, L"Default", stream);
    return flag == L"Yes" || (!matroska && flag.empty());
}

/// The video stream the choice measures: the first, or the main picture.
std::size_t ChosenStream(CHandle& handle, const MeasureChoice& choice) {
    std::uint64_t count = 0;
    if (!choice.mainStream || !WholeNumber(handle.Text(kStreamGeneral, L"VideoCount"), count) || count < 2)
        return 0;
    const bool matroska = IsMatroska(handle);
    std::size_t chosen = 0;
    std::uint64_t largest = 0;
    bool chosenMarked = false;
    for (std::size_t stream = 0; stream < count; ++stream) {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        if (!WholeNumber(handle.Text(kStreamVideo, L"Width", stream), width) ||
            !WholeNumber(handle.Text(kStreamVideo, L"Height", stream), height))
            continue;
        const bool marked = Marked(handle, stream, matroska);
        const std::uint64_t area = width * height;
        // A marked stream beats every unmarked one; among equals, the larger, then the earlier.
        if ((marked && !chosenMarked) || (marked == chosenMarked && area > largest)) {
            chosen = stream;
            largest = area;
            chosenMarked = marked;
        }
    }
    return chosen;
}

/// Reads the size of the chosen stream of an opened handle: the texts as the library gives them, or the size as
/// shown when the choice asks for it and the texts are numbers.
void ReadSize(CHandle& handle, const MeasureChoice& choice, VideoSize& size) {
    const std::size_t stream = ChosenStream(handle, choice);
    size.width = handle.Text(kStreamVideo, L"Width", stream);
    size.height = handle.Text(kStreamVideo, L"Height", stream);
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (!choice.displayed || !WholeNumber(size.width, width) || !WholeNumber(size.height, height))
        return;
    // The library prints the pixel aspect ratio rounded to three decimals, computed from whole numbers: the sample
    // aspect ratio of the container or the stream (4:3, 12:11), or a Matroska file's display size or display aspect
    // ratio. The fraction those decimals stand for gives the width shown exactly for such ratios.
    Fraction ratio;
    std::uint64_t shown = 0;
    if (PrintedRatio(handle.Text(kStreamVideo, L"PixelAspectRatio", stream), ratio) &&
        ratio.numerator != ratio.denominator && Scaled(width, ratio, shown))
        size.width = std::to_wstring(shown);
    double rotation = 0;
    if (DecimalNumber(handle.Text(kStreamVideo, L"Rotation", stream), rotation)) {
        const double turned = std::fmod(std::fmod(rotation, 360.0) + 360.0, 360.0);
        if (std::fabs(turned - 90.0) < 1.0 || std::fabs(turned - 270.0) < 1.0)
            std::swap(size.width, size.height);
    }
}

enum class LimitedOutcome { Measured, ReadMore, ReadInFull, Unrecognised };

/// What a limited read's answer in size is worth, from the handle that gave it.
LimitedOutcome Judge(CHandle& handle, const LimitedRead& read, const VideoSize& size) {
    std::wstring format = handle.Text(kStreamGeneral, L"Format");
    if (!size.width.empty() && !size.height.empty()) {
        if (format != L"MPEG-TS" && format != L"BDAV")
            return LimitedOutcome::Measured;
        // A transport stream shows only the streams whose data the parser met, and a stream that starts late
        // may come first in the full answer: every video stream the program tables declare must be there.
        int declared = DeclaredTransportVideoStreams(read.head);
        std::wstring shown = handle.Text(kStreamGeneral, L"VideoCount");
        if (declared > 0 && shown == std::to_wstring(declared))
            return LimitedOutcome::Measured;
        return LimitedOutcome::ReadInFull;
    }
    // The parser gave up on its own, before the budget: the library's own open would try the same parsers on the
    // same bytes, one at a time.
    if (format.empty() && !read.cut)
        return LimitedOutcome::Unrecognised;
    // A longer read may reach a large index or a video stream that starts late; a file the parser finished
    // with, or did not recognise, gains nothing from it.
    return read.cut && !format.empty() ? LimitedOutcome::ReadMore : LimitedOutcome::ReadInFull;
}

/// One limited read of file with budget: size holds what the library found, given the bytes it was given.
/// Where the parser asks for another place of the file, it first answers from the place it was read at (AVI's
/// index, an MXF footer and Ogg's last page hold no picture size that the start lacks), and only when that gives
/// no size is the file parsed again with its seeks followed (an MP4 index at the end): a seek costs a request,
/// parsing again what was read costs none.
LimitedOutcome MeasureLimited(const MediaInfoApi& api, CFileReader& file, std::uint64_t fileSize, std::uint64_t budget,
                              const MeasureChoice& choice, VideoSize& size, std::uint64_t& given) {
    given = 0;
    for (bool stayInPlace : {true, false}) {
        CHandle handle(api);
        if (!handle.Valid())
            return LimitedOutcome::ReadInFull;
        // A handle's own option: parse only what a first answer needs. Every other option stays as the library's
        // default, and this handle's reads are ours, so it never probes neighbouring file names.
        api.option(handle.Get(), L"File_ParseSpeed", L"0");
        LimitedRead read = FeedLimited(api, handle.Get(), file, fileSize, budget, stayInPlace);
        given += read.given;
        ReadSize(handle, choice, size);
        if (read.leftBehind && (size.width.empty() || size.height.empty()))
            continue;
        return Judge(handle, read, size);
    }
    return LimitedOutcome::ReadInFull;
}

} // namespace

CMediaInfoLibrary::CMediaInfoLibrary(std::string name, ReadLimits limits) : name_(std::move(name)), limits_(limits) {}

CMediaInfoLibrary::~CMediaInfoLibrary() {
    // The module stays loaded: the library keeps process-wide state of its own that other users may share.
}

bool CMediaInfoLibrary::Available() {
    return Load() != nullptr;
}

const MediaInfoApi* CMediaInfoLibrary::Load() {
    if (const MediaInfoApi* api = api_.load(std::memory_order_acquire))
        return api;
    std::lock_guard lock(loadLock_);
    if (const MediaInfoApi* api = api_.load(std::memory_order_acquire))
        return api;
    void* module = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return nullptr;
    auto api = std::make_unique<MediaInfoApi>();
    bool complete = Resolve(module, "MediaInfo_New", api->newHandle);
    complete = Resolve(module, "MediaInfo_Delete", api->deleteHandle) && complete;
    complete = Resolve(module, "MediaInfo_Open", api->open) && complete;
    complete = Resolve(module, "MediaInfo_Close", api->close) && complete;
    complete = Resolve(module, "MediaInfo_Get", api->get) && complete;
    if (!complete) {
        ::dlclose(module);
        return nullptr;
    }
    // Only the raw width and height are read, so the library need not build its human-readable texts for every
    // field of every file: that is most of its work on a small file. The values read do not change.
    if (Resolve(module, "MediaInfo_Option", api->option))
        api->option(nullptr, L"ReadByHuman", L"0");
    bool buffered = api->option != nullptr;
    buffered = Resolve(module, "MediaInfo_Open_Buffer_Init", api->bufferInit) && buffered;
    buffered = Resolve(module, "MediaInfo_Open_Buffer_Continue", api->bufferContinue) && buffered;
    buffered = Resolve(module, "MediaInfo_Open_Buffer_Continue_GoTo_Get", api->bufferGoTo) && buffered;
    buffered = Resolve(module, "MediaInfo_Open_Buffer_Finalize", api->bufferFinalize) && buffered;
    if (!buffered)
        api->bufferInit = nullptr;
    module_ = module;
    table_ = std::move(api);
    api_.store(table_.get(), std::memory_order_release);
    return table_.get();
}

MeasureStatus CMediaInfoLibrary::Measure(const std::string& path, VideoSize& size) {
    return Measure(path, size, MeasureChoice{});
}

MeasureStatus CMediaInfoLibrary::Measure(const std::string& path, VideoSize& size, const MeasureChoice& choice,
                                         bool roundTrips) {
    const MediaInfoApi* api = Load();
    if (api == nullptr)
        return MeasureStatus::LibraryMissing;
    files_.fetch_add(1, std::memory_order_relaxed);
    if (limits_.limited && api->bufferInit != nullptr) {
        // A file within the first budget is read whole either way, and the library's own reader parses it with
        // less work than its buffer interface (a third less on small MP4 files). Where every request waits for a
        // peer, the requests count: the library's own open reads the file again for every format it tries.
        CFileReader file(path, roundTrips ? 0 : limits_.budget);
        if (file.IsOpen()) {
            std::uint64_t fileSize = file.Size();
            std::uint64_t requested = 0;
            for (std::uint64_t budget : {limits_.budget, limits_.wideBudget}) {
                std::uint64_t given = 0;
                LimitedOutcome outcome = MeasureLimited(*api, file, fileSize, budget, choice, size, given);
                bytes_.fetch_add(given, std::memory_order_relaxed);
                requests_.fetch_add(file.Requests() - requested, std::memory_order_relaxed);
                requested = file.Requests();
                switch (outcome) {
                case LimitedOutcome::Measured:
                    return MeasureStatus::Measured;
                case LimitedOutcome::ReadMore:
                    continue;
                case LimitedOutcome::Unrecognised:
                    // Within the first budget, the file was read whole; a larger one is opened the default way.
                    if (roundTrips && fileSize <= limits_.budget)
                        return MeasureStatus::NoVideoSize;
                    break;
                case LimitedOutcome::ReadInFull:
                    break;
                }
                break;
            }
            fullReads_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // The library opens the file by name, and opening a pipe waits for a writer: a file swapped for a pipe after
    // it was listed would hold the measure, and the run, for ever. The file is opened here without waiting, and the
    // library opens this very file through the descriptor. A link swapped in is not followed: what it leads to may
    // lie outside the folder.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return MeasureStatus::NoVideoSize;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return MeasureStatus::NoVideoSize;
    }
    CHandle handle(*api);
    const bool opened = handle.Open(L"/proc/self/fd/" + std::to_wstring(fd));
    if (opened)
        ReadSize(handle, choice, size);
    // The file must no longer be open when it is moved.
    handle.Close();
    ::close(fd);
    if (!opened)
        return MeasureStatus::NoVideoSize;
    if (size.width.empty() || size.height.empty())
        return MeasureStatus::NoVideoSize;
    return MeasureStatus::Measured;
}

ReadCounts CMediaInfoLibrary::Counts() const {
    return {files_.load(std::memory_order_relaxed), bytes_.load(std::memory_order_relaxed),
            requests_.load(std::memory_order_relaxed), fullReads_.load(std::memory_order_relaxed)};
}
