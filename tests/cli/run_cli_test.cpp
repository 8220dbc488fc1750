#include "cli/run_cli.h"

#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

class RunCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "clip.mp4");
        CopyTestMedia("video_176x144.avi", temp.path() / "v" / "x.avi");
    }

    Result Run(std::vector<std::string> arguments, std::istream* terminal, bool errIsTerminal = false) {
        arguments.insert(arguments.begin(), "quadrel-cli");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        std::ostringstream out;
        std::ostringstream err;
        CliEnvironment environment;
        environment.terminal = terminal;
        environment.out = &out;
        environment.err = &err;
        environment.errIsTerminal = errIsTerminal;
        // No settings file there: the default suffix list "*".
        environment.settingsFile = temp.wide("quadrel.ini");
        environment.historyFolder = temp.wide();
        int code = RunCli(static_cast<int>(argv.size()), argv.data(), environment);
        return {code, out.str(), err.str()};
    }

    std::string V(const std::string& relative = {}) const {
        return (relative.empty() ? temp.path() / "v" : temp.path() / "v" / relative).string();
    }

    TempFolder temp;
};

TEST_F(RunCliTest, TheWarningIsAskedOnTheTerminal) {
    std::istringstream no("n\n");
    Result declined = Run({V()}, &no);
    EXPECT_EQ(declined.code, 2);
    EXPECT_NE(declined.err.find("是否继续？"), std::string::npos) << declined.err;
    EXPECT_TRUE(fs::exists(V("clip.mp4")));
    EXPECT_FALSE(fs::exists(V("merrowin")));

    std::istringstream yes("y\n");
    Result accepted = Run({V()}, &yes, true);
    EXPECT_EQ(accepted.code, 0) << accepted.err;
    EXPECT_TRUE(fs::exists(V("640_360/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("176_144/x.avi")));
    // The progress bar of the one pass.
    EXPECT_NE(accepted.err.find("pass 1 [" + std::string(30, '#') + "] 2/2"), std::string::npos) << accepted.err;
    EXPECT_NE(accepted.out.find("Moved: 2 files\nLeft alone: 0 files\nTime taken: "), std::string::npos)
        << accepted.out;
}

TEST_F(RunCliTest, ARestoreAsksNothing) {
    std::istringstream yes("y\n");
    ASSERT_EQ(Run({V()}, &yes).code, 0);
    Result restored = Run({"--restore", V()}, nullptr);
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_TRUE(fs::exists(V("clip.mp4")));
    EXPECT_TRUE(fs::exists(V("x.avi")));
    EXPECT_NE(restored.out.find("Restored: 2 files"), std::string::npos) << restored.out;
}

TEST_F(RunCliTest, DryRunPlansFreeNamesPastEarlierPlans) {
    CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "640_360" / "clip.mp4");
    CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "sub" / "clip.mp4");
    Result dry = Run({"-n", "--suffixes", "mp4", V()}, nullptr);
    EXPECT_EQ(dry.code, 0) << dry.err;
    // Discovery order: the folder's own files, then its sub-folders in name order. The file already in its size
    // folder cannot keep its own name while it is there.
    EXPECT_EQ(dry.out.substr(0, dry.out.find("Time taken: ")),
              V("clip.mp4") + " -> " + V("640_360/clip1.mp4") + "\n" +             //
                  V("640_360/clip.mp4") + " -> " + V("640_360/clip2.mp4") + "\n" + //
                  V("sub/clip.mp4") + " -> " + V("640_360/clip.mp4") + "\n" +      //
                  "Would move: 3 files\nWould leave alone: 0 files\n");
    EXPECT_FALSE(fs::exists(V("merrowin")));
}

} // namespace
