#include "app/about_dlg.h"
#include "app/quadrel_dlg.h"
#include "app/translation.h"
#include "support/temp_folder.h"
#include "tests/app/qt_test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>

#include <memory>

// Run once per locale and scale factor (set in the environment by CTest, as a user would set them): the dialogs in
// the language and at the size that start-up chooses.

namespace {

/// Where a control's text is drawn, as its style lays it out; an empty rectangle for a control without text.
QRect TextArea(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        bool check = qobject_cast<const QCheckBox*>(button) != nullptr;
        const auto* push = qobject_cast<const QPushButton*>(button);
        if (push != nullptr && (push->autoDefault() || push->isDefault()))
            option.features |= QStyleOptionButton::AutoDefaultButton;
        return button->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents,
                                               &option, button);
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control))
        return label->text().isEmpty() ? QRect() : label->contentsRect();
    return QRect();
}

QString Text(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(&control))
        return label->text();
    return QString();
}

/// Every problem of the dialog's layout, one line each: a text or a field's hint larger than where it is drawn, a
/// field or bar lower than its line needs, a control outside the window or over another.
QStringList LayoutFaults(const QWidget& dialog) {
    QStringList faults;
    const QList<QWidget*> controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* control : controls) {
        QString name = control->objectName();
        QRect area = TextArea(*control);
        if (!area.isNull()) {
            QSize text = control->fontMetrics().size(Qt::TextShowMnemonic, Text(*control));
            if (text.width() > area.width() || text.height() > area.height())
                faults += QStringLiteral("%1: text %2x%3 in %4x%5")
                              .arg(name)
                              .arg(text.width())
                              .arg(text.height())
                              .arg(area.width())
                              .arg(area.height());
        } else if (qobject_cast<const QLineEdit*>(control) != nullptr ||
                   qobject_cast<const QProgressBar*>(control) != nullptr) {
            int needed = control->minimumSizeHint().height();
            if (control->height() < needed)
                faults += QStringLiteral("%1: %2 px high, needs %3").arg(name).arg(control->height()).arg(needed);
        }
        if (const auto* edit = qobject_cast<const QLineEdit*>(control);
            edit != nullptr && !edit->placeholderText().isEmpty()) {
            // The hint is drawn where the text goes, which the field keeps 2 px in from each side of its contents.
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
            const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - 2 * 2;
            const int hint = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
            if (hint > room)
                faults += QStringLiteral("%1: hint %2 px wide in %3").arg(name).arg(hint).arg(room);
        }
        if (!dialog.rect().contains(control->geometry()))
            faults += name + QStringLiteral(": outside the window");
        for (const QWidget* other : controls) {
            if (other < control && other->geometry().intersects(control->geometry()))
                faults += name + QStringLiteral(" overlaps ") + other->objectName();
        }
    }
    return faults;
}

} // namespace

class TestDialogLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textsFit();
    void windowKeepsItsSize();

private:
    std::unique_ptr<CQuadrelDlg> MakeDialog();

    TempFolder temp_;
};

void TestDialogLayout::initTestCase() {
    QVERIFY(InstallTranslations(*qApp, EnvironmentLanguage()));
}

std::unique_ptr<CQuadrelDlg> TestDialogLayout::MakeDialog() {
    return std::make_unique<CQuadrelDlg>(RunFiles{temp_.wide("quadrel.ini"), temp_.wide()});
}

void TestDialogLayout::textsFit() {
    auto dialog = MakeDialog();
    CAboutDlg about;
    dialog->show();
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    // Controls with text: 5 buttons and the box in the dialog, 3 labels and the button in the About box.
    QCOMPARE(dialog->findChildren<QAbstractButton*>().size(), 6);
    QCOMPARE(about.findChildren<QWidget*>().size(), 5);
    QCOMPARE(LayoutFaults(*dialog).join(QStringLiteral("; ")), QString());
    QCOMPARE(LayoutFaults(about).join(QStringLiteral("; ")), QString());
}

void TestDialogLayout::windowKeepsItsSize() {
    auto dialog = MakeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QSize size = dialog->size();

    QCOMPARE(dialog->minimumSize(), size);
    QCOMPARE(dialog->maximumSize(), size);
    QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
    dialog->resize(size * 3);
    QCOMPARE(dialog->size(), size);

    // The controls span the window as the template places them: equal margins left and right, the progress strip
    // along the bottom edge.
    QRect files = dialog->findChild<QLineEdit*>("IDC_FILES_EDIT")->geometry();
    QRect browse = dialog->findChild<QPushButton*>("IDC_BROWSE_BUTTON")->geometry();
    QVERIFY2(qAbs((size.width() - browse.right() - 1) - files.left()) <= 1,
             qPrintable(QStringLiteral("left %1, right %2").arg(files.left()).arg(size.width() - browse.right() - 1)));
    QRect strip = dialog->findChild<QProgressBar*>("progressStrip")->geometry();
    QCOMPARE(strip.bottom() + 1, size.height());
    QCOMPARE(strip.width(), size.width());
    QVERIFY(strip.top() >= dialog->findChild<QPushButton*>("IDOK")->geometry().bottom());
}

QUADREL_QT_TEST(TestDialogLayout)
#include "dialog_layout_test.moc"
