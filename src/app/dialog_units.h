#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include <initializer_list>

class QWidget;

/// The dialogs' font at 9 points: the desktop's family when it has the dialogs' Chinese glyphs, otherwise the first
/// installed family of a fixed list that has them, otherwise any family that has them, otherwise the desktop's.
/// The choice depends only on the installed fonts, never on the locale.
QFont DialogFont();

/// Dialog units to pixels for a dialog font: x = dlu * average Latin letter width / 4, y = dlu * line height / 8,
/// both widened on demand so that every control holds what it shows.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    /// Widens the units just enough that width × height dialog units hold need pixels (0 asks nothing).
    void Fit(QSize need, int width, int height);
    /// Pixels for a rectangle in dialog units; edges shared in units are shared in pixels.
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const { return Rect(0, 0, width, height).size(); }

private:
    int X(int dlu) const;
    int Y(int dlu) const;

    double perFourX_;  ///< pixels per 4 horizontal units
    double perEightY_; ///< pixels per 8 vertical units
};

/// One control of a dialog template: its place and size in dialog units.
struct DialogItem {
    QWidget* control;
    int x, y, width, height;
};

/// Places the items on their dialog with units from the dialog's font, widened so that every item's text fits:
/// buttons, check boxes and labels with text need their size hint, fields and bars the height of theirs. Returns
/// the units used, for the dialog's own size.
CDialogUnits LayOutDialog(const QWidget& dialog, std::initializer_list<DialogItem> items);
