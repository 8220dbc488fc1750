#pragma once

#include "pass/progress_interface.h"

#include <QProgressBar>

#include <chrono>
#include <cstdint>
#include <functional>

/// What a pass of the run does, as the strip names it.
enum class PassPhase { Moving, Restoring };

/// The strip along the dialog's bottom edge: hidden when idle, busy as a pass starts, and once the runner reports
/// a bar filled to completed of total with what the pass does (measuring, moving, restoring), the count
/// "completed/total", the rate and the time left on it, as the command line's progress bar words them.
class CProgressStrip : public QProgressBar {
    Q_OBJECT
public:
    explicit CProgressStrip(QWidget* parent);

    /// A pass starts that does phase.
    void ShowBusy(PassPhase phase);
    /// completed of total files done, seconds after the pass started.
    void ShowValue(std::uint64_t completed, std::uint64_t total, double seconds);
    void ShowIdle();
    /// While a question is on screen no file starts to move: a sorting pass only measures, and no time left is
    /// promised, since the pass waits for the answer.
    void SetMovesHeld(bool held);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The words on the strip, as many of them as fit: the rate goes first, the count last.
    void ShowWords();

    PassPhase phase_ = PassPhase::Moving;
    bool held_ = false;
    std::uint64_t completed_ = 0;
    std::uint64_t total_ = 0;
    double seconds_ = 0;
};

/// The progress of one run on the launcher entry of quadrel.desktop (over the session bus) and on the dialog's
/// strip. Every operation may be called from any thread: it is carried to the strip's thread in call order.
/// Without a session bus the launcher shows nothing. Every operation returns 0.
class CTaskBarProgress final : public CProgressInterface {
public:
    /// strip may be null: then nothing is shown anywhere. phase: asked as each pass starts, on the thread that
    /// starts it, for what the pass does; none: moving.
    explicit CTaskBarProgress(CProgressStrip* strip, std::function<PassPhase()> phase = {});
    ~CTaskBarProgress() override;
    CTaskBarProgress(const CTaskBarProgress&) = delete;
    CTaskBarProgress& operator=(const CTaskBarProgress&) = delete;

    int StartProgress() override;
    int SetProgress(std::uint64_t completed, std::uint64_t total) override;
    int EndProgress() override;

    /// The launcher entry's id on the bus.
    static const char* LauncherAppUri();

private:
    template <typename F> void Post(F&& show);

    CProgressStrip* strip_;
    std::function<PassPhase()> phase_;
    bool launcher_;
    /// When the pass began: set before the runner's threads start, only read by them.
    std::chrono::steady_clock::time_point start_{};
};
