// Makes the documentation's pictures of the real dialog, in the language the environment chooses: the dialog as it
// opens (its fields showing their hints), the warning before a run, a run in progress, and the final messages of a
// run stopped part way, of a run that did everything and of a run where some files could not be moved (its details
// open), each cut from the screen with the window manager's frames.
// Usage: dialog_screenshots PREFIX STOPPED DONE FAILURES, run on an X display. The three folders are filled with
// videos and sorted; PREFIX names the pictures (PREFIX.png, PREFIX-warning.png, PREFIX-running.png,
// PREFIX-stopped.png, PREFIX-done.png, PREFIX-failures.png).

#include "app/quadrel_dlg.h"
#include "app/translation.h"
#include "platform/startup.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kVideos[] = {"video_640x360.mp4", "video_320x240.mkv",  "video_176x144.avi",
                               "video_352x288.mov", "video_160x120.webm", "video_128x96.mpg"};

bool failed = false;

/// Saves the part of the screen that the windows cover, with a margin, once they are drawn: after settle
/// milliseconds, for the window manager to frame them and the toolkit to paint them.
void SaveScreen(const QList<QWidget*>& windows, const QString& file, int settle = 600) {
    for (QWidget* window : windows) {
        if (!QTest::qWaitForWindowExposed(window))
            std::fprintf(stderr, "dialog_screenshots: a window did not appear for %s\n", qPrintable(file));
    }
    QTest::qWait(settle);
    QRect area;
    for (QWidget* window : windows)
        area |= window->frameGeometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    area = area.adjusted(-12, -12, 12, 12) & screen->geometry();
    if (!screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file)) {
        std::fprintf(stderr, "dialog_screenshots: cannot save %s\n", qPrintable(file));
        failed = true;
        return;
    }
    std::printf("saved %s\n", qPrintable(file));
}

/// Answers the boxes of a run as they open: the warning Yes (its picture taken when warningShot is not empty), the
/// final message OK after its picture is taken as endShot, with its details open.
class RunAnswerer : public QObject {
public:
    RunAnswerer(CQuadrelDlg& dialog, QString warningShot, QString endShot)
        : dialog_(dialog), warningShot_(std::move(warningShot)), endShot_(std::move(endShot)) {
        qApp->installEventFilter(this);
    }
    bool endSeen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show)
            return false;
        QMetaObject::invokeMethod(
            this,
            [this, box = QPointer<QMessageBox>(box)] {
                // The question to stop is answered where the run is stopped (it is named only once open).
                if (box == nullptr || box->objectName() == QLatin1String("stopQuestion"))
                    return;
                const bool warning = box->button(QMessageBox::Yes) != nullptr;
                if (warning) {
                    if (!warningShot_.isEmpty())
                        SaveScreen({&dialog_, box}, warningShot_);
                    box->button(QMessageBox::Yes)->click();
                    return;
                }
                // The details button is the box's only action button.
                for (QAbstractButton* button : box->buttons()) {
                    if (box->buttonRole(button) == QMessageBox::ActionRole)
                        button->click();
                }
                SaveScreen({&dialog_, box}, endShot_);
                endSeen = true;
                box->button(QMessageBox::Ok)->click();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    CQuadrelDlg& dialog_;
    QString warningShot_;
    QString endShot_;
};

/// Fills folder with count videos of every kind, in sub-folders of 300.
void MakeVideos(const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = kVideos[i % std::size(kVideos)];
        CopyTestMedia(name, folder / ("clip" + std::to_string(i / 300)) / (std::to_string(i) + "_" + name));
    }
}

/// A run of a new dialog on folder, its boxes answered; during is called once the dialog is on screen, and
/// whileRunning once the strip shows a quarter done and the time left. Returns false when the final message was not
/// seen.
bool Run(const fs::path& folder, const QString& warningShot, const QString& endShot,
         const std::function<void(CQuadrelDlg&)>& during = {},
         const std::function<void(CQuadrelDlg&)>& whileRunning = {}) {
    TempFolder files;
    CQuadrelDlg dialog(RunFiles{files.wide("quadrel.ini"), files.wide()});
    dialog.SetArguments({L"quadrel"});
    dialog.OnInitDialog();
    dialog.show();
    if (during)
        during(dialog);

    auto* strip = dialog.findChild<QProgressBar*>(QStringLiteral("progressStrip"));
    bool quarter = false;
    QObject::connect(strip, &QProgressBar::valueChanged, &dialog, [&](int value) {
        // Once the strip shows all it shows (the rate and the time left come after half a second).
        if (quarter || !whileRunning || strip->maximum() == 0 || value * 4 < strip->maximum() ||
            strip->text().count(QStringLiteral(" · ")) < 3)
            return;
        quarter = true;
        whileRunning(dialog);
    });
    RunAnswerer answerer(dialog, warningShot, endShot);
    dialog.findChild<QLineEdit*>(QStringLiteral("IDC_DIRS_EDIT"))->setText(QString::fromStdWString(ToWide(folder)));
    dialog.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    if (whileRunning && !quarter) {
        std::fprintf(stderr, "dialog_screenshots: the run ended before it could be stopped\n");
        return false;
    }
    return answerer.endSeen;
}

} // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: dialog_screenshots PREFIX STOPPED DONE FAILURES\n");
        return 2;
    }
    InstallTranslations(app, EnvironmentLanguage());
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const fs::path stopped = argv[2];
    const fs::path done = argv[3];
    const fs::path failures = argv[4];

    // Enough videos that the run is still going when it is stopped, a second or more after it started.
    MakeVideos(stopped, 12000);
    // Part of the way through: the picture of the run, then the user closes the window and answers Yes.
    const auto stop = [&](CQuadrelDlg& dialog) {
        // Briefly: the run goes on meanwhile.
        SaveScreen({&dialog}, prefix + QStringLiteral("-running.png"), 100);
        dialog.close();
        if (auto* question = dialog.findChild<QMessageBox*>(QStringLiteral("stopQuestion")))
            question->button(QMessageBox::Yes)->click();
    };
    const auto opened = [&](CQuadrelDlg& dialog) { SaveScreen({&dialog}, prefix + QStringLiteral(".png")); };
    bool ok =
        Run(stopped, prefix + QStringLiteral("-warning.png"), prefix + QStringLiteral("-stopped.png"), opened, stop);

    MakeVideos(done, 12);
    ok = Run(done, {}, prefix + QStringLiteral("-done.png")) && ok;

    // Two videos of 640x360 find a file where their size folder would be, and one name the log cannot hold.
    MakeVideos(failures, 12);
    std::ofstream(failures / "640_360") << "not a folder\n";
    CopyTestMedia("video_320x240.mkv", failures / "clip0" / "intro->old.mkv");
    ok = Run(failures, {}, prefix + QStringLiteral("-failures.png")) && ok;

    return ok && !failed ? 0 : 1;
}
