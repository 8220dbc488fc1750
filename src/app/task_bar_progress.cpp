#include "app/task_bar_progress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QVariantMap>

#include <climits>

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

void CProgressStrip::ShowBusy() {
    setRange(0, 0);
    show();
    raise();
}

void CProgressStrip::ShowValue(std::uint64_t completed, std::uint64_t total) {
    if (completed > total)
        completed = total;
    // The count as given, whatever scale the bar itself uses below.
    setFormat(QStringLiteral("%1/%2").arg(completed).arg(total));
    // The strip counts in int; larger totals are shown in parts per million.
    if (total > static_cast<std::uint64_t>(INT_MAX)) {
        completed = static_cast<std::uint64_t>(static_cast<long double>(completed) * 1000000 / total);
        total = 1000000;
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

CTaskBarProgress::CTaskBarProgress(CProgressStrip* strip)
    : strip_(strip), launcher_(strip != nullptr && SessionBusAvailable()) {}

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
    Post([strip = strip_, launcher = launcher_] {
        strip->ShowBusy();
        if (launcher)
            SendLauncherUpdate(0.0, true);
    });
    return 0;
}

int CTaskBarProgress::SetProgress(std::uint64_t completed, std::uint64_t total) {
    Post([strip = strip_, launcher = launcher_, completed, total] {
        strip->ShowValue(completed, total);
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
