#include "media/media_info.h"

#include "support/temp_folder.h"
#include "support/test_media.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// The width and height the library gives in its default configuration (only ReadByHuman=0, as Quadrel sets
/// it): opened by name, nothing else set. "x" when it finds no size.
std::string DefaultSize(const std::wstring& path) {
    void* module = ::dlopen("libmediainfo.so.0", RTLD_NOW);
    // This text has no "x" in it, so it equals nothing MeasuredSize can return: an absent library
    // fails the comparison instead of passing as "x" against "x".
    if (module == nullptr)
        return "library missing";
    // dlsym gives untyped pointers, so the signatures written in these casts are all the compiler
    // knows. They must match the library's C interface exactly, or the calls pass wrong arguments
    // without a warning.
    auto create = reinterpret_cast<void* (*)()>(::dlsym(module, "MediaInfo_New"));
    auto open = reinterpret_cast<std::size_t (*)(void*, const wchar_t*)>(::dlsym(module, "MediaInfo_Open"));
    auto get = reinterpret_cast<const wchar_t* (*)(void*, int, std::size_t, const wchar_t*, int, int)>(
        ::dlsym(module, "MediaInfo_Get"));
    auto destroy = reinterpret_cast<void (*)(void*)>(::dlsym(module, "MediaInfo_Delete"));
    auto option = reinterpret_cast<const wchar_t* (*)(void*, const wchar_t*, const wchar_t*)>(
        ::dlsym(module, "MediaInfo_Option"));
    // A null handle sets the option for the library as a whole, so this comes before the handle is
    // created.
    option(nullptr, L"ReadByHuman", L"0");
    void* handle = create();
    std::string size = "x";
    if (open(handle, path.c_str()) != 0) {
        // Both calls ask for the same stream, so width and height belong to one picture. The text
        // is copied into strings here, and size no longer depends on the handle when it is
        // destroyed.
        std::wstring width = get(handle, 1, 0, L"Width", 1, 0);
        std::wstring height = get(handle, 1, 0, L"Height", 1, 0);
        if (!width.empty() && !height.empty())
            size = std::string(width.begin(), width.end()) + "x" + std::string(height.begin(), height.end());
    }
    // The handle goes before the module, because the code that destroys it lives in the module.
    destroy(handle);
    ::dlclose(module);
    return size;
}

std::string MeasuredSize(CMediaInfoLibrary& library, const std::string& path, bool roundTrips = false) {
    VideoSize size;
    if (library.Measure(path, size, MeasureChoice{}, roundTrips) != MeasureStatus::Measured)
        return "x";
    return std::string(size.width.begin(), size.width.end()) + "x" +
           std::string(size.height.begin(), size.height.end());
}

const std::vector<std::string> kMedia = {"video_640x360.mp4",
                                         "video_320x240.mkv",
                                         "video_176x144.avi",
                                         "video_352x288.mov",
                                         "video_160x120.webm",
                                         "video_128x96.mpg",
                                         "audio_only.mp3",
                                         "audio_only.m4a",
                                         "picture.png",
                                         "picture_0001.png",
                                         "not_media.txt",
                                         "not_media.mp4",
                                         "empty.mp4",
                                         "tricky_rotated.mp4",
                                         "tricky_anamorphic.mkv",
                                         "tricky_anamorphic.mpg",
                                         "tricky_two_video.mkv",
                                         "tricky_two_video.ts",
                                         "tricky_audio_first.mp4",
                                         "tricky_late_video.ts",
                                         "tricky_late_first_video.ts"};

// The default limits, and limits so small that every test file is cut short on its first read and most on the
// second, so that every way out of a partial read is taken; and the default limits where every request waits for a
// peer, so that the small files are read by Quadrel as well.
struct Limits {
    const char* name;
    ReadLimits limits;
    bool roundTrips = false;
};
const Limits kLimits[] = {{"DefaultBudget", ReadLimits{}},
                          {"TinyBudget", ReadLimits{true, 4096, 64 * 1024}},
                          {"RoundTrips", ReadLimits{}, true}};

// GoogleTest finds this by the argument's namespace and prints the name in messages instead of the
// raw bytes of the struct.
void PrintTo(const Limits& limits, std::ostream* out) {
    *out << limits.name;
}

class MeasureMatchesDefault : public testing::TestWithParam<std::tuple<std::string, Limits>> {};

TEST_P(MeasureMatchesDefault, SameWidthAndHeight) {
    const auto& [name, limits] = GetParam();
    const std::string path = TestMedia(name).string();
    CMediaInfoLibrary library("libmediainfo.so.0", limits.limits);
    EXPECT_EQ(MeasuredSize(library, path, limits.roundTrips), DefaultSize(ToWide(path)));
}

INSTANTIATE_TEST_SUITE_P(TestMedia, MeasureMatchesDefault,
                         testing::Combine(testing::ValuesIn(kMedia), testing::ValuesIn(kLimits)),
                         [](const auto& param) {
                             // GoogleTest takes only letters, digits and underscores here, and
                             // each name once. "video_640x360.mp4" with the small limits becomes
                             // "video_640x360_mp4_TinyBudget".
                             std::string name = std::get<0>(param.param) + "_" + std::get<1>(param.param).name;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

// A listed video can be swapped for a pipe while it is measured: opening a pipe waits for a writer, so the
// measure must not wait, nor the run with it. Another thread swaps the video and a pipe for as long as it is
// measured again and again.
class MeasurePipe : public testing::TestWithParam<Limits> {};

TEST_P(MeasurePipe, SwappedInForTheFileIsNotWaitedFor) {
    const Limits& limits = GetParam();
    TempFolder folder;
    const std::string path = CopyTestMedia("video_640x360.mp4", folder.path() / "video.mp4").string();
    const std::string pipe = (folder.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        while (!done.load())
            ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, pipe.c_str(), RENAME_EXCHANGE);
    });
    CMediaInfoLibrary library("libmediainfo.so.0", limits.limits);
    // Measured for a second or so: long enough for the swap to catch an open many times over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto measured = std::async(std::launch::async, [&] {
        for (int round = 0; round < 3000 && std::chrono::steady_clock::now() < until; ++round)
            MeasuredSize(library, path, limits.roundTrips);
    });
    const bool ended = measured.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    done = true;
    swapper.join();
    // Lets a waiting open through, so that the test itself ends.
    while (measured.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        for (const std::string& name : {path, pipe}) {
            int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    EXPECT_TRUE(ended);
}

INSTANTIATE_TEST_SUITE_P(Limits, MeasurePipe, testing::ValuesIn(kLimits),
                         [](const auto& param) { return std::string(param.param.name); });

// A listed video can be swapped for a link to a file elsewhere: the measure does not follow it, whether the file
// it leads to is small enough for the library's own open or large enough to be read in pieces.
class MeasureLink : public testing::TestWithParam<Limits> {};

TEST_P(MeasureLink, SwappedInForTheFileIsNotFollowed) {
    const Limits& limits = GetParam();
    TempFolder folder;
    const fs::path small = CopyTestMedia("video_640x360.mp4", folder.path() / "outside" / "small.mp4");
    std::string padded = ReadFile(TestMedia("tricky_two_video.ts"));
    padded.append(4 * 1024 * 1024, '\0');
    WriteFile(folder.path() / "outside" / "large.ts", padded);
    CMediaInfoLibrary library("libmediainfo.so.0", limits.limits);
    ASSERT_EQ(MeasuredSize(library, small.string(), limits.roundTrips), "640x360");
    for (const char* name : {"small.mp4", "large.ts"}) {
        const fs::path linked = folder.path() / "v" / name;
        fs::create_directories(linked.parent_path());
        fs::create_symlink(folder.path() / "outside" / name, linked);
        EXPECT_EQ(MeasuredSize(library, linked.string(), limits.roundTrips), "x") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, MeasureLink, testing::ValuesIn(kLimits),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MeasureReads, NoMoreThanTheBudgetsBeforeTheDefaultRead) {
    // The second video stream's data comes first: the first read has a size, but not the first stream's.
    const std::string path = TestMedia("tricky_late_first_video.ts").string();
    CMediaInfoLibrary library("libmediainfo.so.0", ReadLimits{true, 8192, 32768});
    VideoSize size;
    ASSERT_EQ(library.Measure(path, size), MeasureStatus::Measured);
    ReadCounts counts = library.Counts();
    EXPECT_EQ(counts.files, 1u);
    EXPECT_LE(counts.bytes, 8192u + 32768u);
    EXPECT_EQ(counts.fullReads, 1u);
}

TEST(MeasureReads, AFileWithItsSizeAtTheStartIsReadOnlyThere) {
    TempFolder folder;
    // A real video followed by 4 MB of zeros that the library would otherwise scan.
    std::string bytes = ReadFile(TestMedia("tricky_two_video.ts"));
    bytes.append(4 * 1024 * 1024, '\0');
    WriteFile(folder.path() / "padded.ts", bytes);
    CMediaInfoLibrary library;
    EXPECT_EQ(MeasuredSize(library, (folder.path() / "padded.ts").string()), "160x120");
    EXPECT_LE(library.Counts().bytes, ReadLimits{}.budget);
    EXPECT_EQ(library.Counts().requests, 1u);
    EXPECT_EQ(library.Counts().fullReads, 0u);
}

/// The offset of the first top-level MP4 box of the given type in bytes, or npos.
std::size_t TopLevelBox(const std::string& bytes, const char* type) {
    // The condition keeps all eight header bytes, four of size and four of type, inside the
    // string; a shorter rest ends the search.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::size_t size = 0;
        // The size is stored with its highest byte first: 00 00 01 20 gives 288. Without the cast,
        // a byte of 0x80 or more could be sign-extended and spoil the sum.
        for (int i = 0; i < 4; ++i)
            size = size << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        if (bytes.compare(at + 4, 4, type) == 0)
            return at;
        // A box is at least as long as its header. Smaller values cannot be stepped over, and a
        // size of 0 would keep the loop in place for ever. The type is compared first, so such a
        // box is still found when it is the one sought.
        if (size < 8)
            return std::string::npos;
        at += size;
    }
    return std::string::npos;
}

TEST(MeasureReads, AnIndexAtTheEndIsReadInOneMoreRequest) {
    // The test video keeps its index after the media data; 4 MB more media data puts the index far beyond the
    // first read. The data's offsets in the index stay right, since only the end of the media data grows.
    std::string bytes = ReadFile(TestMedia("video_640x360.mp4"));
    const std::size_t mdat = TopLevelBox(bytes, "mdat");
    ASSERT_NE(mdat, std::string::npos);
    ASSERT_NE(TopLevelBox(bytes, "moov"), std::string::npos);
    ASSERT_GT(TopLevelBox(bytes, "moov"), mdat);
    std::size_t size = 0;
    for (std::size_t i = 0; i < 4; ++i)
        size = size << 8 | static_cast<unsigned char>(bytes[mdat + i]);
    const std::size_t padding = 4 * 1024 * 1024;
    bytes.insert(mdat + size, padding, '\0');
    size += padding;
    for (std::size_t i = 0; i < 4; ++i)
        bytes[mdat + i] = static_cast<char>(size >> (24 - 8 * i) & 0xFF);
    TempFolder folder;
    WriteFile(folder.path() / "index_at_end.mp4", bytes);

    CMediaInfoLibrary library;
    EXPECT_EQ(MeasuredSize(library, (folder.path() / "index_at_end.mp4").string()), "640x360");
    EXPECT_EQ(library.Counts().requests, 2u);
    EXPECT_EQ(library.Counts().fullReads, 0u);
}

// Where requests wait for a peer, a small file is read in one request, and one the library recognises nothing in
// is not opened again by the library, which would open and read it anew for every format it tries.
TEST(MeasureReads, ASmallFileOnAShareIsReadOnce) {
    CMediaInfoLibrary library;
    EXPECT_EQ(MeasuredSize(library, TestMedia("not_media.txt").string(), true), "x");
    EXPECT_EQ(library.Counts().requests, 1u);
    EXPECT_EQ(library.Counts().fullReads, 0u);
    EXPECT_EQ(MeasuredSize(library, TestMedia("video_640x360.mp4").string(), true), "640x360");
    EXPECT_EQ(library.Counts().requests, 2u);
    EXPECT_EQ(library.Counts().fullReads, 0u);
    // Audio is a format the library knows: whether its open by name finds a picture decides.
    EXPECT_EQ(MeasuredSize(library, TestMedia("audio_only.mp3").string(), true), "x");
    EXPECT_EQ(library.Counts().fullReads, 1u);
}

/// The offset of the first chunk or list of the given four-character code in an AVI's bytes at or after from, or
/// npos. Lists are entered: their content is searched too.
std::size_t AviChunk(const std::string& bytes, const char* code, std::size_t from) {
    for (std::size_t at = from; at + 8 <= bytes.size();) {
        if (bytes.compare(at, 4, code) == 0 ||
            (bytes.compare(at, 4, "LIST") == 0 && bytes.compare(at + 8, 4, code) == 0))
            return at;
        std::size_t size = 0;
        for (int i = 3; i >= 0; --i)
            size = size << 8 | static_cast<unsigned char>(bytes[at + 4 + static_cast<std::size_t>(i)]);
        if (bytes.compare(at, 4, "RIFF") == 0 || bytes.compare(at, 4, "LIST") == 0)
            at += 12;
        else
            at += 8 + size + (size & 1);
    }
    return std::string::npos;
}

void AddToLittleEndian(std::string& bytes, std::size_t at, std::size_t added) {
    std::size_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    value += added;
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

TEST(MeasureReads, AnIndexAtTheEndThatHoldsNoSizeCostsNoRequest) {
    // An AVI keeps its picture size in the header and its index after the media data: 4 MB of padding at the end
    // of the media data puts the index far beyond the first read, where the library would seek to it. The index's
    // offsets count from the media data's start, so they stay right.
    std::string bytes = ReadFile(TestMedia("video_176x144.avi"));
    const std::size_t movi = AviChunk(bytes, "movi", 0);
    ASSERT_NE(movi, std::string::npos);
    ASSERT_NE(AviChunk(bytes, "idx1", movi), std::string::npos);
    std::size_t moviSize = 0;
    for (int i = 3; i >= 0; --i)
        moviSize = moviSize << 8 | static_cast<unsigned char>(bytes[movi + 4 + static_cast<std::size_t>(i)]);
    const std::size_t padding = 4 * 1024 * 1024;
    std::string junk = "JUNK";
    for (std::size_t i = 0; i < 4; ++i)
        junk += static_cast<char>(padding >> (8 * i) & 0xFF);
    junk.append(padding, '\0');
    bytes.insert(movi + 8 + moviSize, junk);
    AddToLittleEndian(bytes, movi + 4, junk.size());
    AddToLittleEndian(bytes, 4, junk.size());
    TempFolder folder;
    WriteFile(folder.path() / "index_at_end.avi", bytes);

    CMediaInfoLibrary library;
    const std::string path = (folder.path() / "index_at_end.avi").string();
    EXPECT_EQ(MeasuredSize(library, path), "176x144");
    EXPECT_EQ(MeasuredSize(library, path), DefaultSize(ToWide(path)));
    EXPECT_EQ(library.Counts().requests, 2u) << "one request for each of the two measurements";
    EXPECT_EQ(library.Counts().fullReads, 0u);
}

struct ChoiceCase {
    const char* media;
    MeasureChoice choice;
    const char* expected;
};

void PrintTo(const ChoiceCase& choice, std::ostream* out) {
    *out << choice.media << (choice.choice.displayed ? " displayed" : "") << (choice.choice.mainStream ? " main" : "");
}

class MeasureChoosing : public testing::TestWithParam<std::tuple<ChoiceCase, Limits>> {};

TEST_P(MeasureChoosing, TakesThePictureAndTheSizeAsked) {
    const auto& [choice, limits] = GetParam();
    CMediaInfoLibrary library("libmediainfo.so.0", limits.limits);
    VideoSize size;
    ASSERT_EQ(library.Measure(TestMedia(choice.media).string(), size, choice.choice, limits.roundTrips),
              MeasureStatus::Measured);
    EXPECT_EQ(WideToUtf8(size.width + L"x" + size.height), choice.expected)
        << choice.media << " displayed " << choice.choice.displayed << " main " << choice.choice.mainStream;
}

// For displayed sizes the width is scaled and the height kept: 1920 * 4 / 3 = 2560, 2742 * 2 / 3 =
// 1828, and 720 * 12 / 11 = 785.45, expected as 785. A quarter turn swaps the two, 320x240 to
// 240x320.
const ChoiceCase kChoices[] = {
    {"tricky_rotated.mp4", {}, "320x240"},
    {"tricky_rotated.mp4", {.displayed = true}, "240x320"},
    {"tricky_anamorphic.mkv", {}, "352x288"},
    {"tricky_anamorphic.mkv", {.displayed = true}, "512x288"},
    {"tricky_anamorphic.mpg", {.displayed = true}, "512x288"},
    {"video_640x360.mp4", {.displayed = true, .mainStream = true}, "640x360"},
    {"tricky_rotated_270.mp4", {.displayed = true}, "360x640"},
    // MediaInfo 23.04 does not report a Matroska rotation, so the picture is measured as stored.
    {"tricky_rotated_pose_roll.mkv", {.displayed = true}, "320x240"},
    {"anamorphic_1920x1080_4-3.mp4", {.displayed = true}, "2560x1080"},
    {"anamorphic_720x576_12-11.mp4", {.displayed = true}, "785x576"},
    {"anamorphic_720x576_12-11.mkv", {.displayed = true}, "785x576"},
    {"anamorphic_2742x400_2-3.mp4", {.displayed = true}, "1828x400"},
    {"tricky_preview_first.mp4", {}, "160x90"},
    {"tricky_preview_first.mp4", {.mainStream = true}, "1280x720"},
    {"tricky_disabled_larger.mp4", {.mainStream = true}, "160x90"},
    {"tricky_disabled_still_first.mp4", {}, "1920x1920"},
    {"tricky_disabled_still_first.mp4", {.mainStream = true}, "1280x720"},
    {"tricky_all_disabled.mp4", {.mainStream = true}, "1280x720"},
    {"tricky_default_second.mkv", {}, "640x480"},
    {"tricky_default_second.mkv", {.mainStream = true}, "320x180"},
    {"tricky_two_video.ts", {}, "160x120"},
    {"tricky_two_video.ts", {.mainStream = true}, "320x240"},
};

INSTANTIATE_TEST_SUITE_P(TestMedia, MeasureChoosing,
                         testing::Combine(testing::ValuesIn(kChoices), testing::ValuesIn(kLimits)),
                         [](const auto& param) {
                             const ChoiceCase& choice = std::get<0>(param.param);
                             // The same file stands in several rows, so the choices must be part
                             // of the name to keep it unique.
                             std::string name =
                                 std::string(choice.media) + (choice.choice.displayed ? "_displayed" : "") +
                                 (choice.choice.mainStream ? "_main" : "") + "_" + std::get<1>(param.param).name;
                             // Some of these file names have a dash as well:
                             // "anamorphic_1920x1080_4-3.mp4" gives
                             // "anamorphic_1920x1080_4_3_mp4_displayed_TinyBudget".
                             for (char& c : name)
                                 if (c == '.' || c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
