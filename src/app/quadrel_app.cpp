#include "app/quadrel_app.h"

#include "app/artwork.h"
#include "app/dialog_run.h"
#include "app/quadrel_dlg.h"
#include "app/translation.h"
#include "platform/file_system.h"
#include "settings/program_files.h"

#include <QImage>
#include <QTimer>

CQuadrelApp::CQuadrelApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("quadrel"));
    setApplicationVersion(QStringLiteral("1.0"));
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
