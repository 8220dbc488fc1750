#pragma once

#include "pass/progress_interface.h"

#include <QProgressBar>

#include <cstdint>

/// The strip along the dialog's bottom edge: hidden when idle, busy during a pass, and when the runner reports it a
/// bar filled to completed of total with the count "completed/total" on it.
class CProgressStrip : public QProgressBar {
    Q_OBJECT
public:
    explicit CProgressStrip(QWidget* parent);

    void ShowBusy();
    void ShowValue(std::uint64_t completed, std::uint64_t total);
    void ShowIdle();
};

/// The progress of one run on the launcher entry of quadrel.desktop (over the session bus) and on the dialog's
/// strip. Every operation may be called from any thread: it is carried to the strip's thread in call order.
/// Without a session bus the launcher shows nothing. Every operation returns 0.
class CTaskBarProgress final : public CProgressInterface {
public:
    /// strip may be null: then nothing is shown anywhere.
    explicit CTaskBarProgress(CProgressStrip* strip);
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
    bool launcher_;
};
