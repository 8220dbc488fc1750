/*
 * Runs the same request through dry file operations and through real ones, and checks that both
 * report the same passes, moves, outcomes and errors. Each case of the parameterised test lays a
 * small tree, takes a snapshot, plans on it, makes sure the disk is unchanged, then really runs
 * and compares the two results as text with the root's path written as "@". The dry run has to
 * come first, because the real one changes the tree both start from. The helpers write logs,
 * journals and half-finished moves by hand, so that cases can start from states an earlier run
 * left behind. A separate test holds the choice of names for same-named files steady across
 * repeats, worker counts and a restore.
 */
#include "run/run.h"

#include "media/media_info.h"
#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "platform/file_system.h"
#include "support/scripted_host.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "support/whole_tree.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The regular files below folder with their content, but for the record's folder.
std::map<std::string, std::string> Videos(const fs::path& folder) {
    // Folders are dropped because a restore may leave emptied size folders standing; without them
    // the trees before a sort and after its restore compare equal. Names are relative to folder,
    // so the prefix test only matches at its top level.
    std::map<std::string, std::string> videos;
    for (const auto& [name, content] : WholeTree(folder)) {
        if (content != "<folder>" && !name.starts_with("merrowin"))
            videos.emplace(name, content);
    }
    return videos;
}

/// A log line with "@" standing for the folder's path, in the log's narrow form.
std::string LogLine(std::string line, const fs::path& folder) {
    // The search starts again from the front after each replacement, so the folder's path must not
    // contain "@" itself. With folder /tmp/t, "@/a->@/b" becomes "/tmp/t/a->/tmp/t/b".
    for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@'))
        line.replace(at, 1, folder.string());
    return WideToNarrow(Utf8ToWide(line)) + "\r\n";
}

// One tree and the request to run on it. The members are filled by position in the list of cases,
// so their order matters there; a case that gives a mount has to spell out restore before it.
struct DryCase {
    const char* name;
    std::function<void(const fs::path& root)> lay; ///< builds the tree under root
    std::vector<std::string> files;                ///< single files, relative to root
    std::vector<std::string> folders;              ///< folders, relative to root ("" for root itself)
    bool restore = false;
    /// A folder below root that a file system of its own is mounted on, where the test may mount one.
    const char* mount = nullptr;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the object's raw bytes.
void PrintTo(const DryCase& c, std::ostream* out) {
    *out << c.name;
}

// Turns the passes of a result into text that two runs can be compared by, one line for the pass
// and one for each file. Outcomes and error codes are written as numbers, so a mismatch shows
// exactly which move differs.
std::string Describe(const RunResult& result, const fs::path& root) {
    const std::string prefix = root.string();
    // With root /tmp/t, "/tmp/t/a.mp4" becomes "@/a.mp4". A path that does not start with the
    // root, such as the empty path of an absent error, is returned as it is.
    auto relative = [&](std::string path) {
        if (path.starts_with(prefix))
            path = "@" + path.substr(prefix.size());
        return path;
    };
    std::string text;
    for (const PassResult& pass : result.passes) {
        // The error of the pass's own record is part of the text too, so a plan that misses a
        // failure to write the log does not match.
        text += (pass.kind == PassKind::Sorting ? "sort " : "restore ") + relative(pass.root) + " log " +
                std::to_string(pass.recordError.code) + " " + relative(pass.recordError.path) + "\n";
        for (const FileOutcome& file : pass.files)
            text += "  " + relative(file.from) + " -> " + relative(file.to) + " : " +
                    std::to_string(static_cast<int>(file.outcome)) + " " + std::to_string(file.error.code) + " " +
                    relative(file.error.path) + "\n";
    }
    return text;
}

// Gives each case a folder of its own and one way to execute its request, so that the file
// operations are the only thing that differs between the two runs.
class DryRunMatchesTheRun : public testing::TestWithParam<DryCase> {
protected:
    RunResult Execute(CFileOperations& files) {
        const DryCase& c = GetParam();
        RunRequest request;
        for (const std::string& file : c.files)
            request.files.push_back(ToWide(root.path() / file));
        // The root is passed by its own spelling for "", since appending an empty path to it would
        // add a trailing separator.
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
    // Declared after root and so destroyed before it: the mounted file system goes while the
    // folder it is mounted in still exists.
    std::unique_ptr<SmallDisk> mount;
};

TEST_P(DryRunMatchesTheRun, SameMovesSameOutcomes) {
    // Without a second file system the leftovers of a move across one are the same files on one.
    if (GetParam().mount != nullptr)
        mount = std::make_unique<SmallDisk>(root.path() / GetParam().mount, "16m");
    // The tree is laid after mounting, because files written to the mount point earlier would be
    // hidden beneath the new file system.
    GetParam().lay(root.path());
    const auto before = WholeTree(root.path());

    CDryOperations dry;
    const RunResult planned = Execute(dry);
    // Fatal, since after a change the real run would start from another tree and the comparison
    // below would mean nothing.
    ASSERT_EQ(WholeTree(root.path()), before) << "the dry run changed the disk";

    CDiskOperations disk;
    const RunResult done = Execute(disk);
    EXPECT_EQ(Describe(planned, root.path()), Describe(done, root.path()));
    // Two results without passes give equal empty texts, so this keeps the comparison from holding
    // for want of anything to compare.
    EXPECT_FALSE(done.passes.empty());
}

// The picture size of this file is what sends it to 640_360, whatever name it is given here.
void Video(const fs::path& path) {
    CopyTestMedia("video_640x360.mp4", path);
}

/// What a move of sub/a.mp4 to 640_360/a.mp4 across file systems, killed part-way, leaves beside the whole source:
/// the copy cut short under its temporary name, the copy placed with that name still on it, or the copy placed.
enum class Killed { WhileCopying, BeforeTheTemporaryNameWent, BeforeTheSourceWent };

/// The source, a sorting pass's journal naming the move, and what the move left of it.
void KilledSort(const fs::path& r, Killed killed) {
    Video(r / "sub/a.mp4");
    const std::string video = ReadFile(r / "sub/a.mp4");
    // The name comes from the function the program itself provides, so the leftover carries the
    // name a real move would have used.
    const fs::path temporary = r / "640_360" / MoveTemporaryName("a.mp4");
    // Half the content stands for a copy cut short; in the other two states the copy was finished,
    // so it is whole.
    WriteFile(temporary, killed == Killed::WhileCopying ? video.substr(0, video.size() / 2) : video);
    // The final name is added as a hard link, so for a moment the copy has two names.
    // BeforeTheTemporaryNameWent stops there; BeforeTheSourceWent goes on to remove the temporary
    // one, leaving only 640_360/a.mp4 beside the source.
    if (killed != Killed::WhileCopying)
        fs::create_hard_link(temporary, r / "640_360/a.mp4");
    if (killed == Killed::BeforeTheSourceWent)
        fs::remove(temporary);
    WriteFile(r / "merrowin/journal.log", LogLine("@/sub/a.mp4->@/640_360/a.mp4", r));
}

/// A restore's move of 640_360/a.mp4 back to sub/a.mp4 killed after placing its copy, with the log and the restore's
/// journal.
void KilledRestore(const fs::path& r) {
    // Both places hold the whole file, as after a copy that was placed before its source was
    // removed. The log and the restore's journal name the original path first, though the move
    // killed here went the other way.
    Video(r / "640_360/a.mp4");
    Video(r / "sub/a.mp4");
    WriteFile(r / "merrowin/log.log", LogLine("@/sub/a.mp4->@/640_360/a.mp4", r));
    WriteFile(r / "merrowin/returns.log", LogLine("@/sub/a.mp4->@/640_360/a.mp4", r));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, DryRunMatchesTheRun,
    testing::Values(DryCase{"FreeNames",
                            [](const fs::path& r) {
                                Video(r / "a.mp4");
                                Video(r / "sub/a.mp4");
                                Video(r / "deep/er/a.mp4");
                                CopyTestMedia("video_320x240.mkv", r / "b.mkv");
                                // Three files want a.mp4 while a1.mp4 is already taken, so the
                                // free names are a.mp4, a2.mp4 and a3.mp4.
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
                                // A regular file holds the name the size folder needs, so the
                                // folder cannot be made and the dry run has to foresee that error.
                                WriteFile(r / "640_360", "a file in the size folder's place");
                            },
                            {},
                            {""}},
                    DryCase{"TheSameFolderTwice",
                            [](const fs::path& r) {
                                // Both files want 640_360/a.mp4. The second pass comes after the
                                // first has moved them, which in the dry run has not happened on
                                // disk.
                                Video(r / "a.mp4");
                                Video(r / "x/a.mp4");
                            },
                            {},
                            {"", ""}},
                    DryCase{"SingleFilesThenTheirFolder",
                            [](const fs::path& r) {
                                // The request names one/a.mp4 twice, a file that does not exist
                                // and a folder as if it were a file; its folders then cover the
                                // same files again, first through v and then through the root.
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
                                // The byte 0xff never occurs in UTF-8, so this name has no form
                                // the log could hold.
                                Video(r / "bad\xff.mp4");
                                // "->" is also what separates the two paths of a log line.
                                Video(r / "a->b.mp4");
                            },
                            {},
                            {""}},
                    DryCase{"TwoLongestNamesOfOneSize",
                            [](const fs::path& r) {
                                // The numbered name would be one byte too long: the second file stays, with its error.
                                const std::string name = std::string(251, 'n') + ".mp4";
                                // 251 + 4 makes 255 bytes, the longest name common Linux file
                                // systems take; with a "1" added it would be 256.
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
                                // Without the execute permission an ordinary user cannot look up
                                // names inside the folder, so whether a.mp4 is free there cannot
                                // be told.
                                fs::permissions(r / "640_360", fs::perms::owner_read | fs::perms::owner_write);
                            },
                            {},
                            {""}},
                    DryCase{"ALinkAndAPipeNamedAsFiles",
                            [](const fs::path& r) {
                                Video(r / "v/a.mp4");
                                // The link leads to a file that the request also names directly,
                                // so following it would handle that file twice.
                                fs::create_symlink(r / "v/a.mp4", r / "v/link.mp4");
                                ASSERT_EQ(::mkfifo((r / "v/pipe.mp4").c_str(), 0600), 0);
                            },
                            {"v/link.mp4", "v/pipe.mp4", "v/a.mp4"},
                            {}},
                    DryCase{"SpellingsOfOneFolder",
                            [](const fs::path& r) {
                                // Joining paths does not normalise them, so the dots and doubled
                                // separators reach the run as written. All four folder spellings
                                // mean v.
                                Video(r / "v/a.mp4");
                                Video(r / "v/sub/a.mp4");
                            },
                            {"v/sub/../sub/a.mp4"},
                            {"v/sub/..", "v/.", "v//", "./v"}},
                    DryCase{"RestoreWithChainsMissingFilesAndTakenPlaces",
                            [](const fs::path& r) {
                                // The log below chains these names: a1.mp4 is the sorted file of
                                // one line and the original place of another, so each return can
                                // change what the next one meets. Two lines claim a2.mp4, of which
                                // there is one.
                                WriteFile(r / "v/640_360/a.mp4", "A");
                                WriteFile(r / "v/640_360/a1.mp4", "A1");
                                WriteFile(r / "v/640_360/a2.mp4", "A2");
                                // This file occupies the place that the sorted taken.mp4 came
                                // from.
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
                    DryCase{"RestoreThroughALinkAFileOrRealFoldersOnTheWay",
                            [](const fs::path& r) {
                                for (const char* name : {"deep", "linked", "file"})
                                    WriteFile(r / "v/640_360" / (std::string(name) + ".mp4"), name);
                                // The way back for deep.mp4 already exists as real folders.
                                fs::create_directories(r / "v/a/b/c");
                                fs::create_directories(r / "elsewhere/b");
                                // The link leads out of v, so a return through it would land in
                                // elsewhere/b.
                                fs::create_symlink(r / "elsewhere", r / "v/link");
                                // A regular file stands where the way back for file.mp4 needs a
                                // folder, so v/plain/b cannot be made.
                                WriteFile(r / "v/plain", "plain");
                                WriteFile(r / "v/merrowin/log.log",
                                          LogLine("@/v/a/b/c/deep.mp4->@/v/640_360/deep.mp4", r) +
                                              LogLine("@/v/link/b/linked.mp4->@/v/640_360/linked.mp4", r) +
                                              LogLine("@/v/plain/b/file.mp4->@/v/640_360/file.mp4", r));
                            },
                            {},
                            {"v"},
                            true},
                    DryCase{"RestoreRunSortsItsSingleFiles",
                            [](const fs::path& r) {
                                // A real video, because sorting reads its picture size; the file
                                // in v can be plain text, since its way back is in the log.
                                Video(r / "s/c.mp4");
                                WriteFile(r / "v/640_360/a.mp4", "A");
                                WriteFile(r / "v/merrowin/log.log", LogLine("@/v/a.mp4->@/v/640_360/a.mp4", r));
                            },
                            {"s/c.mp4"},
                            {"v"},
                            true},
                    DryCase{"SortAfterAMoveKilledWhileCopying",
                            [](const fs::path& r) { KilledSort(r, Killed::WhileCopying); },
                            {},
                            {""},
                            false,
                            "sub"},
                    DryCase{"SortAfterAMoveKilledBeforeItsTemporaryNameWent",
                            [](const fs::path& r) { KilledSort(r, Killed::BeforeTheTemporaryNameWent); },
                            {},
                            {""},
                            false,
                            "sub"},
                    DryCase{"SortAfterAMoveKilledBeforeTheSourceWent",
                            [](const fs::path& r) { KilledSort(r, Killed::BeforeTheSourceWent); },
                            {},
                            {""},
                            false,
                            "sub"},
                    DryCase{"RestoreAfterAReturnKilledBeforeTheSourceWent",
                            [](const fs::path& r) { KilledRestore(r); },
                            {},
                            {""},
                            true,
                            "sub"}),
    [](const testing::TestParamInfo<DryCase>& param) { return std::string(param.param.name); });

} // namespace

// 40 files of one name in 20 folders, of two picture sizes, all contend for the same names: five dry runs on every
// number of workers plan the same moves, the run then makes exactly them, and after a restore the next sort
// chooses the same names again.
TEST(SameNamedFiles, TakeTheSameNamesOnEveryRunAndEveryNumberOfWorkers) {
    TempFolder root;
    ScriptedHost host;
    CMediaInfoLibrary library;
    for (int folder = 0; folder < 20; ++folder) {
        // Numbers from 100 to 119 all have three digits, so the folders' order by name is also
        // their order by number.
        const fs::path dir = root.path() / ("d" + std::to_string(100 + folder));
        // Matroska files get the name clip.mp4 as well: the pattern takes them all, and only their
        // content decides the size folder.
        CopyTestMedia(folder % 3 == 0 ? "video_320x240.mkv" : "video_640x360.mp4", dir / "clip.mp4");
        CopyTestMedia(folder % 2 == 0 ? "video_320x240.mkv" : "video_640x360.mp4", dir / "x" / "clip.mp4");
    }
    const auto before = Videos(root.path());
    const auto run = [&](CFileOperations& files, bool restore, int threads) {
        const RunRequest request{{}, {root.wide()}, restore, {L"*.mp4"}};
        return Describe(ExecuteRun(request, RunContext{host, files, library, nullptr, threads}), root.path());
    };
    std::string reference;
    // 0: each pass chooses, and may change the count as it goes.
    for (int threads : {1, 2, 4, 8, 0}) {
        SCOPED_TRACE(threads);
        for (int repeat = 0; repeat < 5; ++repeat) {
            // New for each repeat, so that no plan can lean on what an earlier one had already
            // taken.
            CDryOperations dry;
            const std::string planned = run(dry, false, threads);
            // The first plan, made with one worker, is the measure for all later plans and runs.
            if (reference.empty())
                reference = planned;
            ASSERT_EQ(planned, reference);
        }
        CDiskOperations disk;
        EXPECT_EQ(run(disk, false, threads), reference);
        // Puts the files back so that the next number of workers starts from the same tree; the
        // check below is fatal because later plans depend on it.
        run(disk, true, threads);
        ASSERT_EQ(Videos(root.path()), before) << "the restore did not give back the tree";
    }
    // In the outer folders 7 of 20 files are 320x240 (multiples of 3), in the x folders 10 (even
    // numbers). That leaves 13 + 10 = 23 files for 640_360, named clip.mp4 and clip1 to clip22,
    // and 17 for 320_240, ending at clip16.
    EXPECT_NE(reference.find("@/640_360/clip22.mp4"), std::string::npos) << reference;
    EXPECT_NE(reference.find("@/320_240/clip16.mp4"), std::string::npos) << reference;
}
