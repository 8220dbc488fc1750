#include "app/quadrel_app.h"

#include "app/artwork.h"
#include "app/dialog_run.h"
#include "app/quadrel_dlg.h"
#include "app/translation.h"
#include "platform/file_system.h"
#include "settings/program_files.h"

#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <cstring>

namespace {

const char* const kUsage = QT_TRANSLATE_NOOP("CQuadrelApp", "用法：quadrel [文件或文件夹…]\n"
                                                            "按画面尺寸把视频整理到“宽_高”文件夹中（如 1920_1080）。\n"
                                                            "给出的文件和文件夹填入对话框的两个栏目，确认后立即处理。\n"
                                                            "\n"
                                                            "  --help     显示此用法并退出\n"
                                                            "  --version  显示版本并退出\n"
                                                            "\n"
                                                            "名为 --help 的文件或文件夹请写成 ./--help。");

} // namespace

StartAction ChooseStartAction(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return StartAction::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return StartAction::Version;
    }
    return StartAction::Dialog;
}

int PrintStartInformation(int& argc, char** argv, StartAction action, std::FILE* out) {
    // A core application only: it loads the catalogue without connecting to any display.
    QCoreApplication core(argc, argv);
    InstallTranslations(core, EnvironmentLanguage());
    const QString text = action == StartAction::Version ? QStringLiteral("quadrel " QUADREL_VERSION)
                                                        : QCoreApplication::translate("CQuadrelApp", kUsage);
    std::fputs(text.toUtf8().append('\n').constData(), out);
    return std::fflush(out) == 0 ? 0 : 1;
}

CQuadrelApp::CQuadrelApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("quadrel"));
    setApplicationVersion(QStringLiteral(QUADREL_VERSION));
    setDesktopFileName(QStringLiteral("quadrel"));
    setWindowIcon(AppIcon());
}

int CQuadrelApp::InitInstance() {
    if (!InstallTranslations(*this, EnvironmentLanguage()))
        qWarning("quadrel: the English texts cannot be loaded; the program's own texts are shown");

    // The dialog writes its settings file as it opens, so the folders must be there first. When one cannot be made,
    // the settings are not kept and a run reports the history file it cannot write.
    ProgramFiles files = LocateProgramFiles(ExecutablePath());
    CreateProgramFolders(files);
    CQuadrelDlg dialog(RunFiles{files.settingsFile, files.historyFolder});
    dialog.OnInitDialog();
    // Closed during a run that the command line started: the program ends with the dialog.
    if (dialog.HasEnded())
        return 0;

    // For the documentation: QUADREL_SCREENSHOT=file.png saves a picture of the dialog once shown, then quits.
    QString screenshot = qEnvironmentVariable("QUADREL_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &dialog, [&dialog, screenshot] {
            if (!dialog.grab().save(screenshot))
                qWarning("quadrel: cannot save the screenshot to %s", qPrintable(screenshot));
            dialog.reject();
        });
    }

    dialog.exec();
    return 0;
}
