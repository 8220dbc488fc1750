#include "run/run.h"

#include "media/media_info.h"
#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "platform/startup.h"
#include "support/scripted_host.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "support/whole_tree.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ProcessEnvironment : public testing::Environment {
public:
    void SetUp() override { PrepareProcess(); }
};
const auto* const processEnvironment = testing::AddGlobalTestEnvironment(new ProcessEnvironment);

/// A log line with "@" standing for the folder's path, in the log's narrow form.
std::string LogLine(std::string line, const fs::path& folder) {
    for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@'))
        line.replace(at, 1, folder.string());
    return WideToNarrow(Utf8ToWide(line)) + "\r\n";
}

struct DryCase {
    const char* name;
    std::function<void(const fs::path& root)> lay; ///< builds the tree under root
    std::vector<std::string> files;                ///< single files, relative to root
    std::vector<std::string> folders;              ///< folders, relative to root ("" for root itself)
    bool restore = false;
};

void PrintTo(const DryCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Describe(const RunResult& result, const fs::path& root) {
    const std::string prefix = root.string();
    auto relative = [&](std::string path) {
        if (path.starts_with(prefix))
            path = "@" + path.substr(prefix.size());
        return path;
    };
    std::string text;
    for (const PassResult& pass : result.passes) {
        text += (pass.kind == PassKind::Sorting ? "sort " : "restore ") + relative(pass.root) + " log " +
                std::to_string(pass.recordError) + "\n";
        for (const FileOutcome& file : pass.files)
            text += "  " + relative(file.from) + " -> " + relative(file.to) + " : " +
                    std::to_string(static_cast<int>(file.outcome)) + " " + std::to_string(file.error) + "\n";
    }
    return text;
}

class DryRunMatchesTheRun : public testing::TestWithParam<DryCase> {
protected:
    RunResult Execute(CFileOperations& files) {
        const DryCase& c = GetParam();
        RunRequest request;
        for (const std::string& file : c.files)
            request.files.push_back(ToWide(root.path() / file));
        for (const std::string& folder : c.folders)
            request.folders.push_back(folder.empty() ? root.wide() : ToWide(root.path() / folder));
        request.restore = c.restore;
        request.suffixes = {L"*"};
        // One thread, so that same-named files take their free names in the same order in both runs.
        return ExecuteRun(request, RunContext{host, files, library, nullptr, 1});
    }

    TempFolder root;
    ScriptedHost host;
    CMediaInfoLibrary library;
};

TEST_P(DryRunMatchesTheRun, SameMovesSameOutcomes) {
    GetParam().lay(root.path());
    const auto before = WholeTree(root.path());

    CDryOperations dry;
    const RunResult planned = Execute(dry);
    ASSERT_EQ(WholeTree(root.path()), before) << "the dry run changed the disk";

    CDiskOperations disk;
    const RunResult done = Execute(disk);
    EXPECT_EQ(Describe(planned, root.path()), Describe(done, root.path()));
    EXPECT_FALSE(done.passes.empty());
}

void Video(const fs::path& path) {
    CopyTestMedia("video_640x360.mp4", path);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, DryRunMatchesTheRun,
    testing::Values(DryCase{"FreeNames",
                            [](const fs::path& r) {
                                Video(r / "a.mp4");
                                Video(r / "sub/a.mp4");
                                Video(r / "deep/er/a.mp4");
                                CopyTestMedia("video_320x240.mkv", r / "b.mkv");
                                WriteFile(r / "640_360/a1.mp4", "someone else's");
                                CopyTestMedia("not_media.txt", r / "notes.txt");
                            },
                            {},
                            {""}},
                    DryCase{"TakenNamesOfEveryKind",
                            [](const fs::path& r) {
                                Video(r / "in/clip.mp4");
                                fs::create_directories(r / "640_360/clip.mp4");
                                fs::create_symlink(r / "nowhere", r / "640_360/clip1.mp4");
                                ASSERT_EQ(::mkfifo((r / "640_360/clip2.mp4").c_str(), 0600), 0);
                                WriteFile(r / "640_360/clip3.mp4", "unreadable");
                                fs::permissions(r / "640_360/clip3.mp4", fs::perms::none);
                            },
                            {},
                            {"in"}},
                    DryCase{"SizeFolderIsAFile",
                            [](const fs::path& r) {
                                Video(r / "clip.mp4");
                                WriteFile(r / "640_360", "a file in the size folder's place");
                            },
                            {},
                            {""}},
                    DryCase{"TheSameFolderTwice",
                            [](const fs::path& r) {
                                Video(r / "a.mp4");
                                Video(r / "x/a.mp4");
                            },
                            {},
                            {"", ""}},
                    DryCase{"SingleFilesThenTheirFolder",
                            [](const fs::path& r) {
                                Video(r / "v/one/a.mp4");
                                Video(r / "v/two/a.mp4");
                                Video(r / "v/b.mp4");
                            },
                            {"v/one/a.mp4", "v/two/a.mp4", "v/one/a.mp4", "v/gone.mp4", "v/one"},
                            {"v", "missing", ""}},
                    DryCase{"NamesOfEveryScript",
                            [](const fs::path& r) {
                                Video(r / "se\xc3\xb1or.mp4");
                                Video(r / "emo\xf0\x9f\x8e\xac/\xce\x95\xce\xbb.mp4");
                                Video(r / "\xe8\xa7\x86\xe9\xa2\x91.mp4");
                                Video(r / "bad\xff.mp4");
                                Video(r / "a->b.mp4");
                            },
                            {},
                            {""}},
                    DryCase{"TwoLongestNamesOfOneSize",
                            [](const fs::path& r) {
                                // The numbered name would be one byte too long: the second file stays, with its error.
                                const std::string name = std::string(251, 'n') + ".mp4";
                                Video(r / "a" / name);
                                Video(r / "b" / name);
                            },
                            {},
                            {""}},
                    DryCase{"AnUnsearchableSizeFolder",
                            [](const fs::path& r) {
                                Video(r / "a.mp4");
                                Video(r / "b/a.mp4");
                                fs::create_directories(r / "640_360");
                                fs::permissions(r / "640_360", fs::perms::owner_read | fs::perms::owner_write);
                            },
                            {},
                            {""}},
                    DryCase{"ALinkAndAPipeNamedAsFiles",
                            [](const fs::path& r) {
                                Video(r / "v/a.mp4");
                                fs::create_symlink(r / "v/a.mp4", r / "v/link.mp4");
                                ASSERT_EQ(::mkfifo((r / "v/pipe.mp4").c_str(), 0600), 0);
                            },
                            {"v/link.mp4", "v/pipe.mp4", "v/a.mp4"},
                            {}},
                    DryCase{"SpellingsOfOneFolder",
                            [](const fs::path& r) {
                                Video(r / "v/a.mp4");
                                Video(r / "v/sub/a.mp4");
                            },
                            {"v/sub/../sub/a.mp4"},
                            {"v/sub/..", "v/.", "v//", "./v"}},
                    DryCase{"RestoreWithChainsMissingFilesAndTakenPlaces",
                            [](const fs::path& r) {
                                WriteFile(r / "v/640_360/a.mp4", "A");
                                WriteFile(r / "v/640_360/a1.mp4", "A1");
                                WriteFile(r / "v/640_360/a2.mp4", "A2");
                                WriteFile(r / "v/taken.mp4", "newcomer");
                                WriteFile(r / "v/640_360/taken.mp4", "sorted");
                                WriteFile(r / "v/merrowin/log.log",
                                          LogLine("@/v/640_360/a1.mp4->@/v/640_360/a2.mp4", r) +
                                              LogLine("@/v/640_360/a.mp4->@/v/640_360/a1.mp4", r) +
                                              LogLine("@/v/a.mp4->@/v/640_360/a.mp4", r) +
                                              LogLine("@/v/gone.mp4->@/v/640_360/gone.mp4", r) +
                                              LogLine("@/v/taken.mp4->@/v/640_360/taken.mp4", r) +
                                              LogLine("@/v/new/deep/x.mp4->@/v/640_360/a2.mp4", r) + "no arrow\r\n");
                            },
                            {},
                            {"v", "missing"},
                            true},
                    DryCase{"RestoreRunSortsItsSingleFiles",
                            [](const fs::path& r) {
                                Video(r / "s/c.mp4");
                                WriteFile(r / "v/640_360/a.mp4", "A");
                                WriteFile(r / "v/merrowin/log.log", LogLine("@/v/a.mp4->@/v/640_360/a.mp4", r));
                            },
                            {"s/c.mp4"},
                            {"v"},
                            true}),
    [](const testing::TestParamInfo<DryCase>& param) { return std::string(param.param.name); });

} // namespace
