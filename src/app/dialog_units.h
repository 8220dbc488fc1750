#pragma once

#include <QFontMetrics>
#include <QRect>

/// Dialog units to pixels for a dialog font: x = dlu * average character width / 4, y = dlu * line height / 8.
inline QRect DialogRect(const QFontMetrics& metrics, int x, int y, int width, int height) {
    auto px = [&](int dlu) { return (dlu * metrics.averageCharWidth() + 2) / 4; };
    auto py = [&](int dlu) { return (dlu * metrics.height() + 4) / 8; };
    return QRect(px(x), py(y), px(width), py(height));
}

#include <QApplication>
#include <QFont>

/// The dialogs' font: the desktop's own family at 9 points.
inline QFont DialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(9);
    return font;
}
