#include "app/modal_calls.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

namespace {

CModalCalls::Script* script = nullptr;

template <typename T> T Take(std::deque<T>& answers, T none) {
    if (answers.empty())
        return none;
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

/// The parent for a window owned by owner. While the owner is not shown, the toolkit would centre the window on the
/// owner's unmapped place in the screen's corner; without a parent it centres it on the screen.
QWidget* Parent(QWidget* owner) {
    return owner != nullptr && owner->isVisible() ? owner : nullptr;
}

bool Record(CModalCalls::Kind kind, const QString& text, const QString& caption, QWidget* owner, bool warning = false,
            const QString& details = {}) {
    if (script == nullptr)
        return false;
    CModalCalls::Call call{kind, text, caption, Parent(owner), warning, details};
    script->calls.push_back(call);
    if (script->onCall)
        script->onCall(call);
    return true;
}

} // namespace

void CModalCalls::SetScript(Script* newScript) {
    script = newScript;
}

bool CModalCalls::AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
    if (Record(Kind::Question, text, caption, owner))
        return Take(script->answers, false);
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, Parent(owner));
    // A question that lets files move is answered Yes only on purpose.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QMessageBox* CModalCalls::OpenYesNo(QWidget* owner, const QString& text, const QString& caption,
                                    std::function<void(bool)> answered) {
    Record(Kind::Question, text, caption, owner);
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [answered = std::move(answered)](int result) { answered(result == QMessageBox::Yes); });
    box->open();
    return box;
}

void CModalCalls::ShowInformation(QWidget* owner, const QString& text, const QString& caption) {
    if (Record(Kind::Information, text, caption, owner))
        return;
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, Parent(owner));
    box.exec();
}

void CModalCalls::ShowRunEnd(QWidget* owner, const QString& text, const QString& caption, bool warning,
                             const QString& details) {
    if (Record(Kind::Information, text, caption, owner, warning, details))
        return;
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, caption, text, QMessageBox::Ok,
                    Parent(owner));
    box.setObjectName(QStringLiteral("runEnd"));
    // Paths in the message are selectable too, so a folder can be copied into a field.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

void CModalCalls::ShowFileError(QWidget* owner, const QString& reason, const QString& fileName) {
    if (Record(Kind::FileError, reason, fileName, owner))
        return;
    QString caption = owner != nullptr ? owner->window()->windowTitle() : QString();
    QMessageBox box(QMessageBox::Warning, caption, fileName + QLatin1Char('\n') + reason, QMessageBox::Ok,
                    Parent(owner));
    box.exec();
}

QString CModalCalls::PickFile(QWidget* owner, const QString& filter) {
    if (Record(Kind::FilePicker, filter, {}, owner))
        return Take(script->files, QString());
    QFileDialog dialog(Parent(owner));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // "*.*" means every name here, as the label promises; the toolkit's own "*.*" would hide names without a dot.
    dialog.setNameFilter(filter + QStringLiteral(" (*)"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString CModalCalls::PickFolder(QWidget* owner, const QString& title) {
    if (Record(Kind::FolderPicker, title, {}, owner))
        return Take(script->folders, QString());
    return QFileDialog::getExistingDirectory(Parent(owner), title);
}
