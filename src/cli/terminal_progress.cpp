#include "cli/terminal_progress.h"

#include "cli/messages.h"
#include "pass/progress_estimate.h"
#include "util/encoding.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <ostream>
#include <utility>
#include <vector>

namespace {

constexpr int kBarWidth = 30;
constexpr int kNarrowestBar = 10;
// Redrawing on every finished file would flood a slow terminal on large folders.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

/// text cut to at most columns terminal columns, ending in "…" when something was cut.
std::string Fit(const std::string& text, int columns) {
    if (DisplayWidth(text) <= columns)
        return text;
    const std::wstring wide = Utf8ToWideReplacing(text);
    std::wstring kept;
    int used = 0;
    for (wchar_t c : wide) {
        if (used + CharWidth(c) > columns - 1)
            break;
        used += CharWidth(c);
        kept += c;
    }
    if (columns > 0)
        kept += L'\u2026';
    return WideToUtf8(kept);
}

std::string Bar(std::uint64_t completed, std::uint64_t total, int width) {
    const auto filled = static_cast<std::size_t>(
        total == 0 ? 0 : (completed >= total ? width : completed * static_cast<std::uint64_t>(width) / total));
    return "[" + std::string(filled, '#') + std::string(static_cast<std::size_t>(width) - filled, '-') + "]";
}

} // namespace

std::string ProgressLine(const ProgressView& view, int columns) {
    columns = std::max(columns, 1);
    std::string label = view.label;
    const std::string count = Format("%llu/%llu", static_cast<unsigned long long>(view.completed),
                                     static_cast<unsigned long long>(view.total));
    std::string rate;
    std::string left;
    const ProgressEstimate estimate = EstimateProgress(view.completed, view.total, view.seconds);
    if (estimate.filesPerSecond > 0)
        rate = Format(Tr("%.1f files/s"), estimate.filesPerSecond);
    if (estimate.secondsLeft >= 0)
        left = Format(Tr("%s left"), RemainingText(estimate.secondsLeft).c_str());

    // The width of the pieces shown with a bar of that width (0: no bar), one blank between each two.
    const auto width = [](const std::vector<const std::string*>& pieces, int bar) {
        int sum = bar == 0 ? -1 : bar + 2;
        for (const std::string* piece : pieces)
            sum += piece->empty() ? 0 : DisplayWidth(*piece) + 1;
        return sum;
    };
    const std::vector<const std::string*> pieces = {&label, &count, &rate, &left};
    int bar = kBarWidth;
    // What gives way when the line is too wide: the bar shrinks, then goes, then the label, the rate, the time left.
    while (width(pieces, bar) > columns) {
        const int room = columns - width(pieces, 0) - 3;
        if (bar != 0 && room >= kNarrowestBar) {
            bar = room;
            break;
        }
        if (bar != 0)
            bar = 0;
        else if (!label.empty())
            label.clear();
        else if (!rate.empty())
            rate.clear();
        else if (!left.empty())
            left.clear();
        else
            break;
    }

    std::string line = label;
    const auto append = [&line](const std::string& piece) {
        if (piece.empty())
            return;
        if (!line.empty())
            line += ' ';
        line += piece;
    };
    if (bar != 0)
        append(Bar(view.completed, view.total, bar));
    append(count);
    append(rate);
    append(left);
    return Fit(line, columns);
}

CTerminalProgress::CTerminalProgress(std::ostream& out, std::function<int()> columns,
                                     std::function<std::string()> label)
    : out_(out), columns_(std::move(columns)), label_(std::move(label)) {}

int CTerminalProgress::StartProgress() {
    std::lock_guard lock(mutex_);
    view_ = ProgressView{};
    if (label_)
        view_.label = label_();
    active_ = true;
    start_ = std::chrono::steady_clock::now();
    Draw(true);
    return 0;
}

int CTerminalProgress::SetProgress(std::uint64_t completed, std::uint64_t total) {
    std::lock_guard lock(mutex_);
    // Workers report as they finish, so a smaller count may arrive after a larger one.
    if (total == view_.total && completed < view_.completed)
        return 0;
    view_.completed = completed;
    view_.total = total;
    Draw(completed == total);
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
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < kRedrawInterval)
        return;
    lastDraw_ = now;
    view_.seconds = std::chrono::duration<double>(now - start_).count();
    // The last column stays free: a character written there makes some terminals wrap at the next one. "\x1b[K"
    // clears what a longer earlier line left behind.
    out_ << '\r' << ProgressLine(view_, columns_() - 1) << "\x1b[K" << std::flush;
}
