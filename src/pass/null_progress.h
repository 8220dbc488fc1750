#pragma once

#include "pass/progress_interface.h"

/// A progress object that shows nothing; every operation returns 0.
class CNullProgress final : public CProgressInterface {
public:
    int StartProgress() override { return 0; }
    int SetProgress(std::uint64_t, std::uint64_t) override { return 0; }
    int EndProgress() override { return 0; }
};
