#pragma once

#include "progress/progress_interface.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

/// A progress bar on a terminal: one line per pass, redrawn in place with completed/total. Safe to call from
/// the runner's worker threads.
class CTerminalProgress final : public CProgressInterface {
public:
    explicit CTerminalProgress(std::ostream& out) : out_(out) {}

    int StartProgress() override;
    int SetProgress(std::uint64_t completed, std::uint64_t total) override;
    int SetProgressTip(const char* format, ...) override;
    int EndProgress() override;

private:
    void Draw(bool force);

    std::ostream& out_;
    std::mutex mutex_;
    int pass_ = 0;
    bool active_ = false;
    std::uint64_t completed_ = 0;
    std::uint64_t total_ = 0;
    std::string tip_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

/// The text of one bar line, such as "pass 2 [########----------------]  5/20 tip".
std::string ProgressLine(int pass, std::uint64_t completed, std::uint64_t total, const std::string& tip);
