#pragma once

#include "cli/terminal_text.h"
#include "pass/progress_interface.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

/// What one progress line shows.
struct ProgressView {
    std::string label; ///< what the pass does, such as "moving"
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    double seconds = 0; ///< since the pass started: gives the rate and the time left
};

/// The text of one bar line, such as "moving [########--------] 5/20 3.1 files/s 5 s left", in at most columns
/// terminal columns (wide characters count twice). What does not fit is left out: first the bar, then the label,
/// the rate and the time left; the count goes last. Never holds a line break.
std::string ProgressLine(const ProgressView& view, int columns);

/// A progress bar on a terminal: one line per pass, redrawn in place a few times a second to fit the terminal's
/// width. Safe to call from the runner's worker threads.
class CTerminalProgress final : public CProgressInterface {
public:
    /// columns: asked before each redraw, since the terminal may be resized during the run. label: asked as each
    /// pass starts, for what the pass does; empty: no label.
    CTerminalProgress(std::ostream& out, std::function<int()> columns, std::function<std::string()> label = {});

    int StartProgress() override;
    int SetProgress(std::uint64_t completed, std::uint64_t total) override;
    int EndProgress() override;

private:
    void Draw(bool force);

    std::ostream& out_;
    std::function<int()> columns_;
    std::function<std::string()> label_;
    std::mutex mutex_;
    bool active_ = false;
    ProgressView view_;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point lastDraw_{};
};
