/*
 * Paints the program's pictures in code, so no image files are loaded here. AppIcon calls
 * AppIconImage once per listed size and gathers the results in one icon, while BackgroundImage
 * paints its picture independently. AppIcon converts to QPixmap and so needs the Qt application
 * object to exist first; the two image functions return plain QImage values.
 */
#include "app/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the tile leaves its margin and rounded corners
    // unpainted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below lie on a 64 by 64 grid; at size 16 the factor is 0.25, so a 22-unit
    // frame becomes 5.5 pixels wide.
    painter.scale(size / 64.0, size / 64.0);

    // A dark tile holding four frames of different sizes, each in its own quarter: videos sorted by picture size.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(0x2b, 0x4c, 0x7e));
    tile.setColorAt(1, QColor(0x16, 0x27, 0x45));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    struct Frame {
        QRectF rect;
        QColor color;
    };
    const std::array<Frame, 4> frames{{
        {{8, 8, 22, 22}, QColor(0xf5, 0xa6, 0x23)},
        {{38, 12, 18, 14}, QColor(0x4c, 0xd1, 0x95)},
        {{10, 40, 16, 12}, QColor(0x5a, 0xb4, 0xf0)},
        {{35, 35, 22, 20}, QColor(0xef, 0x5b, 0x5b)},
    }};
    for (const Frame& frame : frames) {
        painter.setBrush(frame.color);
        painter.drawRoundedRect(frame.rect, 3, 3);
        // A play mark in every frame; thin lines vanish at 16 pixels, so it is a solid triangle.
        QPointF centre = frame.rect.center();
        // The mark is half as high as its frame: height 22 gives 5.5, so around centre (19, 19) it
        // spans 13.5 to 24.5 down and 14.6 to 24.5 across.
        double half = frame.rect.height() / 4.0;
        QPainterPath play;
        play.moveTo(centre.x() - half * 0.8, centre.y() - half);
        play.lineTo(centre.x() + half, centre.y());
        play.lineTo(centre.x() - half * 0.8, centre.y() + half);
        play.closeSubpath();
        painter.setBrush(QColor(255, 255, 255, 220));
        painter.drawPath(play);
    }
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    // Drawing each size separately keeps edges sharper than scaling one picture would.
    for (int size : {16, 20, 24, 28, 32, 40, 48, 56, 60, 64, 72, 80, 96, 112, 128, 144, 160, 192, 256})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

QImage BackgroundImage() {
    // This format has no transparency, so the gradient must cover the whole rectangle before the
    // translucent shapes blend over it.
    QImage image(390, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 390, 160);
    sky.setColorAt(0, QColor(0xf4, 0xf8, 0xfd));
    sky.setColorAt(1, QColor(0xd6, 0xe4, 0xf5));
    painter.fillRect(image.rect(), sky);

    // Faint frames of growing size along the lower right, light enough that the controls stay readable.
    painter.setPen(Qt::NoPen);
    const std::array<QRectF, 4> frames{{{228, 112, 28, 20}, {262, 100, 40, 30}, {308, 84, 54, 42}, {326, 20, 46, 34}}};
    const std::array<QColor, 4> colors{{QColor(0xf5, 0xa6, 0x23, 46), QColor(0x4c, 0xd1, 0x95, 46),
                                        QColor(0x5a, 0xb4, 0xf0, 56), QColor(0xef, 0x5b, 0x5b, 40)}};
    // Frames and colours pair by index, so both arrays must keep the same length.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        painter.setBrush(colors[i]);
        painter.drawRoundedRect(frames[i], 4, 4);
    }
    painter.setPen(QPen(QColor(0x2b, 0x4c, 0x7e, 30), 2));
    painter.drawLine(QPointF(0, 150), QPointF(390, 150));
    return image;
}
