// The exit code of a run, case by case from its result, as the README's table of exit codes gives it.
#include "cli/exit_code.h"
#include "run/run_result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

/// A run of one pass whose files had these outcomes.
RunResult OnePass(PassKind kind, std::initializer_list<Outcome> outcomes) {
    PassResult pass;
    pass.kind = kind;
    pass.root = "/v";
    // Every file gets the same two paths, so the files of a pass differ in their outcome alone.
    for (Outcome outcome : outcomes)
        pass.files.push_back({"/v/a.mp4", "/v/640_360/a.mp4", outcome, {}});
    RunResult result;
    result.passes.push_back(pass);
    return result;
}

/// A sorting run that moved a file and left two alone on purpose, with change applied.
template <typename Change> RunResult Sorted(Change change) {
    // The pass is in place before change runs, so a change may use passes[0]. The three outcomes
    // here give code 0 by themselves, which leaves any other code to the change or the ending.
    RunResult result = OnePass(PassKind::Sorting, {Outcome::Moved, Outcome::NoVideoSize, Outcome::InPlace});
    change(result);
    return result;
}

/// A restore run that put one file back and had nothing to move for another, with change applied.
template <typename Change> RunResult Restored(Change change) {
    RunResult result = OnePass(PassKind::Restore, {Outcome::Restored, Outcome::Unchanged});
    change(result);
    return result;
}

// Takes its own copy and sets the flag only; the signal, if there was one, goes into the case's
// RunEnding.
RunResult Stopped(RunResult result) {
    result.stopped = true;
    return result;
}

// One row of the table: the result and the ending go into ExitCode, and code is what must come
// out.
struct ExitCase {
    const char* name;
    RunResult result;
    RunEnding ending;
    int code;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExitCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ExitCase& exit, std::ostream* out) {
    *out << exit.name;
}

const auto kAsItIs = [](RunResult&) {};

// A stop by a signal gives 128 plus its number: SIGINT is 2, hence 130, and SIGTERM is 15, hence
// 143, even after a failed move. The signal counts only if the result is stopped: the last row has
// SIGINT without the flag and expects 0. Designated initialisers must keep the order in which
// RunEnding declares its fields.
std::vector<ExitCase> ExitCases() {
    return {
        {"EverythingDone", Sorted(kAsItIs), {}, 0},
        {"EverythingRestored", Restored(kAsItIs), {}, 0},
        {"NothingToDo", RunResult{}, {}, 0},
        {"APathSkipped", Sorted(kAsItIs), {.pathsSkipped = true}, 1},
        {"TheHistoryLineNotWritten", Sorted(kAsItIs), {.historyWritten = false}, 1},
        {"AMoveFailed", OnePass(PassKind::Sorting, {Outcome::Moved, Outcome::MoveFailed}), {}, 1},
        {"ASizeFolderNotMade", OnePass(PassKind::Sorting, {Outcome::FolderFailed}), {}, 1},
        {"TheLibraryMissing", OnePass(PassKind::Sorting, {Outcome::LibraryMissing}), {}, 1},
        {"FilesSharingNoFolder", OnePass(PassKind::Sorting, {Outcome::NoCommonFolder}), {}, 1},
        {"AFolderNotListed",
         Sorted([](RunResult& r) {
             r.passes[0].unlistedFolders.push_back({EACCES, "/v/closed"});
         }),
         {},
         1},
        {"AMoveLogNotWritten",
         Sorted([](RunResult& r) {
             // The files' outcomes stay good, so the 1 comes from the record error alone.
             r.passes[0].recordError = {ENOSPC, "/v/merrowin/log.log"};
         }),
         {},
         1},
        {"AFileNotRestored", OnePass(PassKind::Restore, {Outcome::Restored, Outcome::PlaceTaken}), {}, 1},
        {"TheLastRunOfALogWithoutRuns", Restored([](RunResult& r) { r.passes[0].noRuns = true; }), {}, 1},
        {"AFolderMissing", Sorted([](RunResult& r) { r.missingFolders.push_back(L"/w"); }), {}, 1},
        {"AFolderWithoutMoveLog", Sorted([](RunResult& r) { r.foldersWithoutLog.push_back(L"/w"); }), {}, 1},
        {"Refused", RunResult{}, {.refused = true}, 2},
        {"RefusedAfterAPathSkipped", RunResult{}, {.refused = true, .pathsSkipped = true}, 2},
        {"StoppedWithoutASignal", Stopped(Sorted(kAsItIs)), {}, 1},
        {"StoppedByAHangUp", Stopped(Sorted(kAsItIs)), {.stopSignal = SIGHUP}, 129},
        {"StoppedByAnInterrupt", Stopped(RunResult{}), {.stopSignal = SIGINT}, 130},
        {"StoppedByATermination", Stopped(Sorted(kAsItIs)), {.stopSignal = SIGTERM}, 143},
        {"StoppedAfterAFailure",
         Stopped(OnePass(PassKind::Sorting, {Outcome::MoveFailed})),
         {.pathsSkipped = true, .historyWritten = false, .stopSignal = SIGTERM},
         143},
        {"ASignalAfterTheLastFile", Sorted(kAsItIs), {.stopSignal = SIGINT}, 0},
    };
}

class ExitCodeOfResultTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodeOfResultTest, IsTheOneTheTableGives) {
    EXPECT_EQ(ExitCode(GetParam().result, GetParam().ending), GetParam().code);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Results, ExitCodeOfResultTest, ::testing::ValuesIn(ExitCases()),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
