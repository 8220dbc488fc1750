#include "sort/media_info.h"

#include <cstddef>
#include <dlfcn.h>

// The library's C interface in its wide-character form (the names without the "A" of the narrow one).
struct MediaInfoApi {
    void* (*newHandle)();
    void (*deleteHandle)(void*);
    std::size_t (*open)(void*, const wchar_t*);
    void (*close)(void*);
    const wchar_t* (*get)(void*, int streamKind, std::size_t streamNumber, const wchar_t* parameter, int infoKind,
                          int searchKind);
};

namespace {

constexpr int kStreamVideo = 1;
constexpr int kInfoText = 1;
constexpr int kSearchByName = 0;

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

    bool Open(const std::wstring& path) { return handle_ != nullptr && api_.open(handle_, path.c_str()) != 0; }
    std::wstring VideoText(const wchar_t* parameter) {
        const wchar_t* text = api_.get(handle_, kStreamVideo, 0, parameter, kInfoText, kSearchByName);
        return text == nullptr ? std::wstring() : std::wstring(text);
    }
    void Close() { api_.close(handle_); }

private:
    const MediaInfoApi& api_;
    void* handle_;
};

} // namespace

CMediaInfoLibrary::CMediaInfoLibrary(std::string name) : name_(std::move(name)) {}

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
    const wchar_t* (*option)(void*, const wchar_t*, const wchar_t*) = nullptr;
    if (Resolve(module, "MediaInfo_Option", option))
        option(nullptr, L"ReadByHuman", L"0");
    module_ = module;
    table_ = std::move(api);
    api_.store(table_.get(), std::memory_order_release);
    return table_.get();
}

MeasureStatus CMediaInfoLibrary::Measure(const std::wstring& path, VideoSize& size) {
    const MediaInfoApi* api = Load();
    if (api == nullptr)
        return MeasureStatus::LibraryMissing;
    CHandle handle(*api);
    if (!handle.Open(path))
        return MeasureStatus::NoVideoSize;
    size.width = handle.VideoText(L"Width");
    size.height = handle.VideoText(L"Height");
    // The file must no longer be open when it is moved.
    handle.Close();
    if (size.width.empty() || size.height.empty())
        return MeasureStatus::NoVideoSize;
    return MeasureStatus::Measured;
}
