/*
 * Builds a fixed-size box with an icon, three plain-text labels and a default button that accepts
 * the dialog. The font is set early because LayOutDialog takes its units from it; the icon's
 * picture and the window size come last because they depend on the finished layout.
 */
#include "app/about_dlg.h"

#include "app/artwork.h"
#include "app/dialog_units.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(tr("关于 Quadrel"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IDR_MAINFRAME"));

    // The version the programs print with --version.
    auto* version = new QLabel(tr("Quadrel，%1 版").arg(QStringLiteral(QUADREL_VERSION)), this);
    version->setObjectName(QStringLiteral("IDC_VERSION"));
    version->setTextFormat(Qt::PlainText);

    auto* rights = new QLabel(tr("版权所有 (C) Quadrel 的作者们，MIT 许可证"), this);
    rights->setObjectName(QStringLiteral("IDC_RIGHTS"));
    rights->setTextFormat(Qt::PlainText);

    auto* library = new QLabel(tr("使用 MediaInfo 库（BSD-2-Clause 许可证）"), this);
    library->setObjectName(QStringLiteral("IDC_LIBRARY"));
    library->setTextFormat(Qt::PlainText);

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // The icon label has no text, so it asks for no room and the units widen for the other four
    // controls alone.
    CDialogUnits units = LayOutDialog(*this, {{icon, 14, 14, 21, 20},
                                              {version, 42, 14, 114, 8},
                                              {rights, 42, 26, 114, 8},
                                              {library, 42, 38, 114, 8},
                                              {ok, 113, 53, 50, 14}});
    // The smaller side keeps the picture square and inside its label, for example 32 pixels at 6
    // pixels per 4 units across and 13 per 8 down.
    int side = qMin(icon->width(), icon->height());
    icon->setPixmap(AppIcon().pixmap(side, side));
    setFixedSize(units.Size(170, 74));
}
