#include "cli/terminal_progress.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>

namespace {
constexpr int kBarWidth = 30;
constexpr std::size_t kTipWidth = 40;
// Redrawing on every finished file would flood a slow terminal on large folders.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
} // namespace

std::string ProgressLine(int pass, std::uint64_t completed, std::uint64_t total, const std::string& tip) {
    std::uint64_t filled = total == 0 ? 0 : (completed >= total ? kBarWidth : completed * kBarWidth / total);
    std::string line = "pass ";
    line += std::to_string(pass);
    line += " [";
    line.append(filled, '#');
    line.append(kBarWidth - filled, '-');
    line += "] ";
    line += std::to_string(completed);
    line += '/';
    line += std::to_string(total);
    if (!tip.empty()) {
        line += ' ';
        line.append(tip, 0, kTipWidth);
    }
    return line;
}

int CTerminalProgress::StartProgress() {
    std::lock_guard lock(mutex_);
    ++pass_;
    active_ = true;
    completed_ = 0;
    total_ = 0;
    tip_.clear();
    Draw(true);
    return 0;
}

int CTerminalProgress::SetProgress(std::uint64_t completed, std::uint64_t total) {
    std::lock_guard lock(mutex_);
    // Workers report as they finish, so a smaller count may arrive after a larger one.
    if (total == total_ && completed < completed_)
        return 0;
    completed_ = completed;
    total_ = total;
    Draw(completed == total);
    return 0;
}

int CTerminalProgress::SetProgressTip(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTip(format, args);
    va_end(args);
    std::lock_guard lock(mutex_);
    tip_ = std::move(text);
    Draw(false);
    return 0;
}

int CTerminalProgress::EndProgress() {
    std::lock_guard lock(mutex_);
    if (!active_)
        return 0;
    Draw(true);
    out_ << '\n' << std::flush;
    active_ = false;
    return 0;
}

void CTerminalProgress::Draw(bool force) {
    if (!active_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < kRedrawInterval)
        return;
    lastDraw_ = now;
    // "\x1b[K" clears what a longer earlier line left behind.
    out_ << '\r' << ProgressLine(pass_, completed_, total_, tip_) << "\x1b[K" << std::flush;
}
