#pragma once

#include "pass/progress_interface.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

/// What one progress line shows.
struct ProgressView {
    int pass = 1;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    double seconds = 0; ///< since the pass started: gives the rate and the time left
};

/// The text of one bar line, such as "pass 2 [########--------] 5/20 3.1/s 5 s left", in at most columns terminal
/// columns. What does not fit is left out: first the bar, then the pass, the rate and the time left; the count goes
/// last. Never holds a line break.
std::string ProgressLine(const ProgressView& view, int columns);

/// How many columns the terminal on fd has: its window size, else the COLUMNS variable, else 80.
int TerminalColumns(int fd);

/// The terminal columns text takes (UTF-8; wide characters count twice, control characters once).
int DisplayWidth(const std::string& text);

/// A progress bar on a terminal: one line per pass, redrawn in place a few times a second to fit the terminal's
/// width. Safe to call from the runner's worker threads.
class CTerminalProgress final : public CProgressInterface {
public:
    /// columns: asked before each redraw, since the terminal may be resized during the run.
    CTerminalProgress(std::ostream& out, std::function<int()> columns);

    int StartProgress() override;
    int SetProgress(std::uint64_t completed, std::uint64_t total) override;
    int EndProgress() override;

private:
    void Draw(bool force);

    std::ostream& out_;
    std::function<int()> columns_;
    std::mutex mutex_;
    bool active_ = false;
    int passes_ = 0;
    ProgressView view_;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point lastDraw_{};
};
