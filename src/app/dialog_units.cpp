#include "app/dialog_units.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

bool HasChineseGlyphs(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

QString ChineseFamily() {
    QString desktop = QApplication::font().family();
    if (HasChineseGlyphs(desktop))
        return desktop;
    const QStringList installed = QFontDatabase::families();
    for (const char* preferred : {"Noto Sans CJK SC", "Source Han Sans SC", "Source Han Sans CN", "WenQuanYi Micro Hei",
                                  "WenQuanYi Zen Hei", "Droid Sans Fallback"}) {
        QString family = QString::fromLatin1(preferred);
        if (installed.contains(family))
            return family;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? desktop : chinese.constFirst();
}

/// What a control needs to show its text: labels and buttons their size hint, fields and bars their height only;
/// anything without text (an icon) nothing.
QSize Need(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text().isEmpty() ? QSize() : button->sizeHint();
    if (const auto* label = qobject_cast<const QLabel*>(&control))
        return label->text().isEmpty() ? QSize() : label->sizeHint();
    return QSize(0, control.sizeHint().height());
}

} // namespace

QFont DialogFont() {
    QFont font = QApplication::font();
    font.setFamilies({ChineseFamily()});
    font.setPointSize(9);
    return font;
}

CDialogUnits::CDialogUnits(const QFont& font) {
    // As the Windows dialog manager measures a dialog font: the mean width of the 52 Latin letters, rounded.
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    perFourX_ = (letters / 26 + 1) / 2;
    perEightY_ = metrics.height();
}

void CDialogUnits::Fit(QSize need, int width, int height) {
    // One pixel more than needed: an edge rounds by at most half a pixel each way.
    if (need.width() > 0 && width > 0)
        perFourX_ = std::max(perFourX_, (need.width() + 1) * 4.0 / width);
    if (need.height() > 0 && height > 0)
        perEightY_ = std::max(perEightY_, (need.height() + 1) * 8.0 / height);
}

int CDialogUnits::X(int dlu) const {
    return static_cast<int>(std::lround(dlu * perFourX_ / 4));
}

int CDialogUnits::Y(int dlu) const {
    return static_cast<int>(std::lround(dlu * perEightY_ / 8));
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(QPoint(X(x), Y(y)), QPoint(X(x + width) - 1, Y(y + height) - 1));
}

CDialogUnits LayOutDialog(const QWidget& dialog, std::initializer_list<DialogItem> items) {
    CDialogUnits units(dialog.font());
    for (const DialogItem& item : items)
        units.Fit(Need(*item.control), item.width, item.height);
    for (const DialogItem& item : items)
        item.control->setGeometry(units.Rect(item.x, item.y, item.width, item.height));
    return units;
}
