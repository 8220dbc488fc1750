#include "app/about_dlg.h"

#include "app/artwork.h"
#include "app/dialog_units.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QString::fromUtf8("关于 Quadrel"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());
    QFontMetrics metrics(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IDR_MAINFRAME"));
    QRect iconRect = DialogRect(metrics, 14, 14, 21, 20);
    icon->setGeometry(iconRect);
    int side = qMin(iconRect.width(), iconRect.height());
    icon->setPixmap(AppIcon().pixmap(side, side));

    auto* version = new QLabel(QString::fromUtf8("Quadrel，1.0 版"), this);
    version->setObjectName(QStringLiteral("IDC_VERSION"));
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(DialogRect(metrics, 42, 14, 114, 8));

    auto* rights = new QLabel(QString::fromUtf8("版权所有 (C) Quadrel 的作者们"), this);
    rights->setObjectName(QStringLiteral("IDC_RIGHTS"));
    rights->setTextFormat(Qt::PlainText);
    rights->setGeometry(DialogRect(metrics, 42, 26, 114, 8));

    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(DialogRect(metrics, 113, 41, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(DialogRect(metrics, 0, 0, 170, 62).size());
}
