#pragma once

#include <QIcon>
#include <QImage>

/// The application icon: one design drawn at every size from 16 to 256 pixels.
QIcon AppIcon();
/// The icon's design drawn at size x size pixels.
QImage AppIconImage(int size);
/// The dialog's background picture, 390 x 160 pixels.
QImage BackgroundImage();
