#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

/// Answers every real message box that opens while it lives, as a person would once the box is on screen: notes
/// what the box shows and where, then clicks the button given (or OK where the box has no such button).
class MessageBoxAnswerer : public QObject {
public:
    struct Seen {
        QString text;
        QWidget* parent = nullptr;
        QStringList buttons;   ///< the texts of its buttons, in the order of the box
        QRect frame;           ///< where the box is
        QString defaultButton; ///< the text of the button Enter presses
    };

    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
        qApp->installEventFilter(this);
    }

    QList<Seen> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show)
            return false;
        // Once the show has been handled: the box then stands where the toolkit puts it.
        QMetaObject::invokeMethod(
            this,
            [this, box = QPointer<QMessageBox>(box)] {
                if (box == nullptr)
                    return;
                Seen entry{box->text(),
                           box->parentWidget(),
                           {},
                           box->frameGeometry(),
                           box->defaultButton() != nullptr ? box->defaultButton()->text() : QString()};
                for (QAbstractButton* button : box->buttons())
                    entry.buttons += button->text();
                seen += entry;
                QAbstractButton* button = box->button(answer_);
                (button != nullptr ? button : box->button(QMessageBox::Ok))->click();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QMessageBox::StandardButton answer_;
};
