// The programs prepare their process before anything else; tests that run the core in-process need the same, or
// the MediaInfo library cannot open non-ASCII file names. Linked into the test programs that ask for it.
#include "platform/startup.h"

#include <gtest/gtest.h>

namespace {

class PreparedProcess final : public ::testing::Environment {
public:
    void SetUp() override { PrepareProcess(); }
};

// gtest owns the environment; it is set up before the first test, while no other thread exists.
[[maybe_unused]] ::testing::Environment* const kPreparedProcess =
    ::testing::AddGlobalTestEnvironment(new PreparedProcess);

} // namespace
