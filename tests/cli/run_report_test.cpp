// What the command line reports after a run: the JSON document, the summary of a restore, and a move log that
// could not be written. In-process runs on real videos.
#include "cli/in_process_cli.h"
#include "cli/tree_snapshot.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

/// Where a sort of the fixture's tree moves each file.
const std::map<std::string, std::string> kMoves = {
    {"clip.mp4", "640_360/clip.mp4"}, {"x.avi", "176_144/x.avi"}, {"sub/影片 한.mkv", "320_240/影片 한.mkv"}};

class RunReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "clip.mp4");
        CopyTestMedia("video_176x144.avi", temp.path() / "v" / "x.avi");
        CopyTestMedia("video_320x240.mkv", temp.path() / "v" / "sub" / "影片 한.mkv");
    }

    CliRun Run(const std::vector<std::string>& arguments) const { return RunInProcess(temp, arguments); }

    std::string V(const std::string& relative = {}) const {
        return (relative.empty() ? temp.path() / "v" : temp.path() / "v" / relative).string();
    }

    /// The document a --json run printed, its passes' files keyed by "from"; fails the test when it does not parse.
    static json Parse(const CliRun& run, std::map<std::string, json>& files) {
        json document = json::parse(run.out, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << run.out;
        if (document.is_discarded())
            return json::object();
        for (const json& pass : document.at("passes")) {
            for (const json& file : pass.at("files"))
                files[file.at("from").get<std::string>()] = file;
        }
        return document;
    }

    TempFolder temp;
};

TEST_F(RunReportTest, JsonHoldsEveryPathOutcomeAndCountOfASortAndARestore) {
    WriteFile(temp.path() / "v" / "notes.txt", "text");

    for (const char* mode : {"-n", "-y"}) {
        SCOPED_TRACE(mode);
        CliRun run = Run({mode, "--json", V()});
        ASSERT_EQ(run.code, 0) << run.err;
        std::map<std::string, json> files;
        const json document = Parse(run, files);
        EXPECT_EQ(document.value("dryRun", false), mode == std::string("-n"));
        ASSERT_EQ(document.at("passes").size(), 1u);
        const json& pass = document.at("passes")[0];
        EXPECT_EQ(pass.value("kind", ""), "sort");
        EXPECT_EQ(pass.value("folder", ""), V());
        EXPECT_EQ(pass.value("log", ""), V("merrowin/log.log"));
        EXPECT_FALSE(pass.contains("logError"));
        ASSERT_EQ(files.size(), 4u) << run.out;
        for (const auto& [from, to] : kMoves) {
            EXPECT_EQ(files[V(from)].value("outcome", ""), "moved") << from;
            EXPECT_EQ(files[V(from)].value("to", ""), V(to)) << from;
            // The width and height the size folder was named after.
            EXPECT_EQ(std::to_string(files[V(from)].value("width", 0)) + "_" +
                          std::to_string(files[V(from)].value("height", 0)),
                      to.substr(0, to.find('/')))
                << from;
        }
        EXPECT_EQ(files[V("notes.txt")].value("outcome", ""), "no-video-size");
        EXPECT_FALSE(files[V("notes.txt")].contains("to"));
        EXPECT_FALSE(files[V("notes.txt")].contains("width"));
        EXPECT_EQ(document.at("counts"), json({{"moved", 3}, {"no-video-size", 1}}));
        EXPECT_EQ(document.value("leftAlone", 0), 1);
        EXPECT_EQ(document.value("logFailed", true), false);
        // The time taken in seconds, a number in every language.
        EXPECT_TRUE(document.at("seconds").is_number()) << run.out;
        EXPECT_GE(document.value("seconds", -1.0), 0.0);
    }
    EXPECT_TRUE(fs::exists(V("320_240/影片 한.mkv")));

    CliRun restore = Run({"--restore", "--json", V()});
    ASSERT_EQ(restore.code, 0) << restore.err;
    std::map<std::string, json> files;
    const json document = Parse(restore, files);
    ASSERT_EQ(document.at("passes").size(), 1u);
    EXPECT_EQ(document.at("passes")[0].value("kind", ""), "restore");
    ASSERT_EQ(files.size(), 3u) << restore.out;
    for (const auto& [from, to] : kMoves) {
        EXPECT_EQ(files[V(to)].value("outcome", ""), "restored") << to;
        EXPECT_EQ(files[V(to)].value("to", ""), V(from)) << to;
        EXPECT_FALSE(files[V(to)].contains("width")) << to;
    }
    EXPECT_EQ(document.at("counts"), json({{"restored", 3}}));
    EXPECT_TRUE(fs::exists(V("sub/影片 한.mkv")));
}

// A log line the restore will not act on is reported with why, in the field a script reads.
TEST_F(RunReportTest, JsonGivesTheReasonALogLineWasRefused) {
    ASSERT_EQ(Run({"-y", "--suffixes", "mp4", V()}).code, 0);
    const std::string log = ReadFile(V("merrowin/log.log"));
    WriteFile(V("merrowin/log.log"), log + "/elsewhere/a.mp4->/elsewhere/b.mp4\r\n");

    CliRun restore = Run({"--restore", "--json", V()});
    EXPECT_EQ(restore.code, 1) << restore.err;
    std::map<std::string, json> files;
    Parse(restore, files);
    EXPECT_EQ(files[V("640_360/clip.mp4")].value("outcome", ""), "restored");
    EXPECT_FALSE(files[V("640_360/clip.mp4")].contains("reason"));
    EXPECT_EQ(files["/elsewhere/b.mp4"].value("outcome", ""), "refused") << restore.out;
    EXPECT_EQ(files["/elsewhere/b.mp4"].value("reason", ""), "a path is not inside the folder") << restore.out;
}

/// A sorted tree damaged before its restore, and what the restore then says and does.
struct RestoreCase {
    const char* name;
    const char* suffixes;
    void (*damage)(const fs::path& v);
    const char* summary;
    std::vector<std::string> back; ///< files found at their old places afterwards
    std::set<std::string> kept;    ///< the present places of the lines the log keeps
    const char* stayed;            ///< what the error output says of the files that stayed
};

const RestoreCase kRestoreCases[] = {
    {"TheFileIsGoneAndAnotherTookItsPlace",
     "mp4",
     [](const fs::path& v) {
         fs::remove(v / "640_360" / "clip.mp4");
         WriteFile(v / "clip.mp4", "unrelated");
     },
     "Restored: 0 files\nNot restored: 1 file\n  no longer where the log says: 1\n",
     {},
     {"640_360/clip.mp4"},
     "quadrel-cli: 1 file was not restored"},
    {"SomeGoBackSomeCannot",
     "*",
     [](const fs::path& v) {
         fs::remove(v / "640_360" / "clip.mp4");
         WriteFile(v / "x.avi", "unrelated");
     },
     "Restored: 1 file\nNot restored: 2 files\n  no longer where the log says: 1\n  the old place is taken: 1\n",
     {"sub/影片 한.mkv"},
     {"640_360/clip.mp4", "176_144/x.avi"},
     "quadrel-cli: 2 files were not restored"},
};

void PrintTo(const RestoreCase& damage, std::ostream* out) {
    *out << damage.name;
}

class RestoreSummaryTest : public RunReportTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreSummaryTest, TheSummarySaysWhatTheRestoreDid) {
    ASSERT_EQ(Run({"-y", "--suffixes", GetParam().suffixes, V()}).code, 0);
    GetParam().damage(temp.path() / "v");
    const auto kept = ReadFile(V("x.avi"));

    CliRun restore = Run({"--restore", V()});
    EXPECT_EQ(restore.code, 1) << restore.err;
    EXPECT_NE(restore.err.find(GetParam().stayed), std::string::npos) << restore.err;
    EXPECT_EQ(BeforeTime(restore.out), GetParam().summary);
    for (const std::string& file : GetParam().back)
        EXPECT_TRUE(fs::exists(V(file))) << file;
    // Nothing is ever replaced.
    EXPECT_EQ(ReadFile(V("x.avi")), kept);
    if (fs::exists(V("clip.mp4"))) {
        EXPECT_EQ(ReadFile(V("clip.mp4")), "unrelated");
    }
    // The log keeps the lines of the files that stayed, and only those.
    std::set<std::string> lines;
    std::istringstream log(ReadFile(V("merrowin/log.log")));
    for (std::string line; std::getline(log, line);)
        lines.insert(line);
    std::set<std::string> expected;
    for (const std::string& present : GetParam().kept) {
        auto moved =
            std::find_if(kMoves.begin(), kMoves.end(), [&](const auto& move) { return move.second == present; });
        ASSERT_NE(moved, kMoves.end()) << present;
        expected.insert(V(moved->first) + "->" + V(present) + "\r");
    }
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Damages, RestoreSummaryTest, ::testing::ValuesIn(kRestoreCases),
                         [](const auto& param) { return std::string(param.param.name); });

/// Makes the move log's folder of v unwritable: a read-only folder, or a plain file in its place (which stops root
/// too, who writes into read-only folders).
enum class Blocker { ReadOnlyFolder, PlainFile };

const char* BlockerName(Blocker blocker) {
    return blocker == Blocker::ReadOnlyFolder ? "ReadOnlyFolder" : "PlainFile";
}

void PrintTo(Blocker blocker, std::ostream* out) {
    *out << BlockerName(blocker);
}

class LogWriteFailureTest : public RunReportTest, public ::testing::WithParamInterface<Blocker> {};

TEST_P(LogWriteFailureTest, NothingMovesAndTheFailureIsReported) {
    if (GetParam() == Blocker::ReadOnlyFolder) {
        if (::geteuid() == 0)
            GTEST_SKIP() << "root writes into read-only folders";
        fs::create_directories(V("merrowin"));
        ASSERT_EQ(::chmod(V("merrowin").c_str(), 0555), 0);
    } else {
        WriteFile(V("merrowin"), "");
    }
    const std::string log = V("merrowin/log.log");
    const auto before = Snapshot(V());

    CliRun run = Run({"-y", "--suffixes", "mp4|avi", V()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(TreeDifference(before, Snapshot(V())), "");
    // The error names the file it concerns: the lock that cannot be made, or the file in the record folder's way.
    const std::string named =
        "quadrel-cli: " + (GetParam() == Blocker::ReadOnlyFolder ? V("merrowin/lock") : V("merrowin")) + ": ";
    const std::size_t start = run.err.find(named);
    ASSERT_NE(start, std::string::npos) << run.err;
    const std::size_t reason = start + named.size();
    EXPECT_GT(run.err.find('\n', reason), reason) << "no reason: " << run.err;
    EXPECT_NE(run.err.find("a folder's move log could not be written"), std::string::npos) << run.err;
    EXPECT_EQ(BeforeTime(run.out), "Moved: 0 files\nLeft alone: 2 files\n  the move could not be recorded first: 2\n");

    // The document says the same: the log's error, and every file left where it was.
    CliRun again = Run({"-y", "--json", "--suffixes", "mp4|avi", V()});
    EXPECT_EQ(again.code, 1);
    std::map<std::string, json> files;
    const json document = Parse(again, files);
    ASSERT_EQ(document.at("passes").size(), 1u);
    EXPECT_EQ(document.at("passes")[0].value("log", ""), log);
    EXPECT_FALSE(document.at("passes")[0].value("logError", "").empty()) << again.out;
    EXPECT_EQ(document.value("logFailed", false), true);
    for (const char* file : {"clip.mp4", "x.avi"}) {
        EXPECT_EQ(files[V(file)].value("outcome", ""), "not-recorded") << file;
        EXPECT_FALSE(files[V(file)].contains("to")) << file;
    }
    EXPECT_EQ(TreeDifference(before, Snapshot(V())), "");
}

INSTANTIATE_TEST_SUITE_P(Blockers, LogWriteFailureTest, ::testing::Values(Blocker::ReadOnlyFolder, Blocker::PlainFile),
                         [](const auto& param) { return std::string(BlockerName(param.param)); });

} // namespace
