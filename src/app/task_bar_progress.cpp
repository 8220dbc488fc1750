#include "app/task_bar_progress.h"

#include "pass/progress_estimate.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QVariantMap>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

const char* const kLauncherPath = "/org/quadrel/LauncherEntry";

void SendLauncherUpdate(double progress, bool visible) {
    QDBusMessage update =
        QDBusMessage::createSignal(QString::fromLatin1(kLauncherPath),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), visible);
    update << QString::fromLatin1(CTaskBarProgress::LauncherAppUri()) << properties;
    QDBusConnection::sessionBus().send(update);
}

bool SessionBusAvailable() {
    // Without an address the bus library would try to start a bus of its own; no address means no launcher.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    return QDBusConnection::sessionBus().isConnected();
}

} // namespace

CProgressStrip::CProgressStrip(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("progressStrip"));
    setAlignment(Qt::AlignCenter);
    setTextVisible(true);
    hide();
}

void CProgressStrip::ShowBusy(PassPhase phase) {
    phase_ = phase;
    completed_ = 0;
    total_ = 0;
    seconds_ = 0;
    setRange(0, 0);
    show();
    raise();
}

void CProgressStrip::ShowValue(std::uint64_t completed, std::uint64_t total, double seconds) {
    completed_ = std::min(completed, total);
    total_ = total;
    seconds_ = seconds;
    ShowWords();
    // The strip counts in int; larger totals are shown in parts per million.
    if (total > static_cast<std::uint64_t>(INT_MAX)) {
        completed = static_cast<std::uint64_t>(static_cast<long double>(completed_) * 1000000 / total);
        total = 1000000;
    } else {
        completed = completed_;
    }
    setRange(0, static_cast<int>(total));
    setValue(static_cast<int>(completed));
    show();
    raise();
}

void CProgressStrip::ShowIdle() {
    hide();
    reset();
}

void CProgressStrip::SetMovesHeld(bool held) {
    held_ = held;
    ShowWords();
}

void CProgressStrip::resizeEvent(QResizeEvent* event) {
    QProgressBar::resizeEvent(event);
    ShowWords();
}

namespace {

/// A remaining time in whole seconds: "5 s", "3 min 5 s" or "1 h 2 min 5 s", in the interface's language.
QString RemainingText(std::int64_t seconds) {
    const auto hours = seconds / 3600;
    const auto minutes = seconds / 60 % 60;
    const auto rest = seconds % 60;
    if (seconds < 60)
        return CProgressStrip::tr("%1 秒").arg(seconds);
    if (hours == 0)
        return CProgressStrip::tr("%1 分 %2 秒").arg(minutes).arg(rest);
    return CProgressStrip::tr("%1 小时 %2 分 %3 秒").arg(hours).arg(minutes).arg(rest);
}

} // namespace

void CProgressStrip::ShowWords() {
    const ProgressEstimate estimate = EstimateProgress(completed_, total_, seconds_);
    // Nothing moves while a question is on screen: a sorting pass goes on measuring.
    QString phase = phase_ == PassPhase::Restoring ? tr("恢复中") : held_ ? tr("测量中") : tr("移动中");
    QString count = QStringLiteral("%1/%2").arg(completed_).arg(total_);
    QString rate;
    if (estimate.filesPerSecond > 0)
        rate = tr("%1 个/秒").arg(estimate.filesPerSecond, 0, 'f', 1);
    QString left;
    if (!held_ && estimate.secondsLeft >= 0)
        left = tr("剩余 %1").arg(RemainingText(estimate.secondsLeft));

    // What gives way when the strip is too narrow: the rate, then the phase, then the time left.
    const int room = contentsRect().width() - 2 * fontMetrics().averageCharWidth();
    QString words;
    for (QString* dropped : {static_cast<QString*>(nullptr), &rate, &phase, &left}) {
        if (dropped != nullptr)
            dropped->clear();
        QStringList pieces;
        for (const QString* piece : {&phase, &count, &rate, &left}) {
            if (!piece->isEmpty())
                pieces += *piece;
        }
        words = pieces.join(QStringLiteral(" · "));
        if (fontMetrics().horizontalAdvance(words) <= room)
            break;
    }
    setFormat(words);
}

CTaskBarProgress::CTaskBarProgress(CProgressStrip* strip, std::function<PassPhase()> phase)
    : strip_(strip), phase_(std::move(phase)), launcher_(strip != nullptr && SessionBusAvailable()) {}

CTaskBarProgress::~CTaskBarProgress() = default;

const char* CTaskBarProgress::LauncherAppUri() {
    return "application://quadrel.desktop";
}

template <typename F> void CTaskBarProgress::Post(F&& show) {
    if (strip_ == nullptr)
        return;
    // Always queued, also on the strip's own thread: calls from the runner's threads are queued, and a direct call
    // would overtake them (an end shown before the last values).
    QMetaObject::invokeMethod(strip_, std::forward<F>(show), Qt::QueuedConnection);
}

int CTaskBarProgress::StartProgress() {
    start_ = std::chrono::steady_clock::now();
    Post([strip = strip_, launcher = launcher_, phase = phase_ ? phase_() : PassPhase::Moving] {
        strip->ShowBusy(phase);
        if (launcher)
            SendLauncherUpdate(0.0, true);
    });
    return 0;
}

int CTaskBarProgress::SetProgress(std::uint64_t completed, std::uint64_t total) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    Post([strip = strip_, launcher = launcher_, completed, total, seconds] {
        strip->ShowValue(completed, total, seconds);
        if (launcher)
            SendLauncherUpdate(total == 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total), true);
    });
    return 0;
}

int CTaskBarProgress::EndProgress() {
    Post([strip = strip_, launcher = launcher_] {
        strip->ShowIdle();
        if (launcher)
            SendLauncherUpdate(0.0, false);
    });
    return 0;
}
