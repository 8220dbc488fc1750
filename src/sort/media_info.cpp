#include "sort/media_info.h"

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <vector>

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

std::mutex loadLock;
std::string libraryName = "libmediainfo.so.0";
std::atomic<const MediaInfoApi*> loadedApi{nullptr};
// Every table ever loaded stays alive: a handle made from an earlier one may still be in use.
std::vector<std::unique_ptr<MediaInfoApi>> loadedTables;

template <typename Function> bool Resolve(void* module, const char* name, Function& function) {
    void* symbol = ::dlsym(module, name);
    function = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

const MediaInfoApi* LoadApi() {
    if (const MediaInfoApi* api = loadedApi.load(std::memory_order_acquire))
        return api;
    std::lock_guard lock(loadLock);
    if (const MediaInfoApi* api = loadedApi.load(std::memory_order_acquire))
        return api;
    void* module = ::dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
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
    loadedTables.push_back(std::move(api));
    loadedApi.store(loadedTables.back().get(), std::memory_order_release);
    return loadedTables.back().get();
}

} // namespace

bool MediaInfoAvailable() {
    return LoadApi() != nullptr;
}

void SetMediaInfoLibraryName(const std::string& name) {
    std::lock_guard lock(loadLock);
    libraryName = name;
    loadedApi.store(nullptr, std::memory_order_release);
}

CMediaInfo::CMediaInfo() : api_(LoadApi()) {
    if (api_ != nullptr)
        handle_ = api_->newHandle();
}

CMediaInfo::~CMediaInfo() {
    if (handle_ != nullptr)
        api_->deleteHandle(handle_);
}

bool CMediaInfo::Open(const std::wstring& path) {
    return handle_ != nullptr && api_->open(handle_, path.c_str()) != 0;
}

std::wstring CMediaInfo::VideoText(const std::wstring& parameter) {
    if (handle_ == nullptr)
        return {};
    const wchar_t* text = api_->get(handle_, kStreamVideo, 0, parameter.c_str(), kInfoText, kSearchByName);
    return text == nullptr ? std::wstring() : std::wstring(text);
}

void CMediaInfo::Close() {
    if (handle_ != nullptr)
        api_->close(handle_);
}
