// Makes the documentation's pictures of the real dialog, in the language the environment chooses: the dialog as it
// opens (its fields showing their hints), the warning before a run, a run in progress, and the final message of a run
// stopped part way, each cut from the screen with the window manager's frames.
// Usage: dialog_screenshots FOLDER PREFIX, run on an X display; FOLDER is filled with videos and sorted, PREFIX names
// the pictures (PREFIX.png, PREFIX-warning.png, PREFIX-running.png, PREFIX-stopped.png).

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

/// Answers the boxes of the run as they open, taking a picture of the warning and of the final message.
class RunAnswerer : public QObject {
public:
    RunAnswerer(CQuadrelDlg& dialog, QString prefix) : dialog_(dialog), prefix_(std::move(prefix)) {
        qApp->installEventFilter(this);
    }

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
                SaveScreen({&dialog_, box},
                           prefix_ + (warning ? QStringLiteral("-warning.png") : QStringLiteral("-stopped.png")));
                box->button(warning ? QMessageBox::Yes : QMessageBox::Ok)->click();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    CQuadrelDlg& dialog_;
    QString prefix_;
};

} // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: dialog_screenshots FOLDER PREFIX\n");
        return 2;
    }
    InstallTranslations(app, EnvironmentLanguage());
    const fs::path folder = argv[1];
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    // Enough videos that the run is still going when it is stopped at a quarter.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = kVideos[i % std::size(kVideos)];
        CopyTestMedia(name, folder / ("clip" + std::to_string(i / 300)) / (std::to_string(i) + "_" + name));
    }

    TempFolder files;
    CQuadrelDlg dialog(RunFiles{files.wide("quadrel.ini"), files.wide()});
    dialog.SetArguments({L"quadrel"});
    dialog.OnInitDialog();
    dialog.show();
    SaveScreen({&dialog}, prefix + QStringLiteral(".png"));

    // A quarter of the way through: the picture of the run, then the user closes the window and answers Yes.
    auto* strip = dialog.findChild<QProgressBar*>(QStringLiteral("progressStrip"));
    bool stopped = false;
    QObject::connect(strip, &QProgressBar::valueChanged, &dialog, [&](int value) {
        if (stopped || strip->maximum() == 0 || value * 4 < strip->maximum())
            return;
        stopped = true;
        // Briefly: the run goes on meanwhile.
        SaveScreen({&dialog}, prefix + QStringLiteral("-running.png"), 100);
        dialog.close();
        if (auto* question = dialog.findChild<QMessageBox*>(QStringLiteral("stopQuestion")))
            question->button(QMessageBox::Yes)->click();
    });
    RunAnswerer answerer(dialog, prefix);
    dialog.findChild<QLineEdit*>(QStringLiteral("IDC_DIRS_EDIT"))->setText(QString::fromStdWString(ToWide(folder)));
    dialog.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();

    if (!stopped || !dialog.HasEnded()) {
        std::fprintf(stderr, "dialog_screenshots: the run ended before it could be stopped\n");
        return 1;
    }
    return failed ? 1 : 0;
}
