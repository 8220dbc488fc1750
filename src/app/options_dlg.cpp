/*
 * Fills a form from the settings it is given and writes the fields back only when OK is accepted.
 * Each edit of the folder-name template refreshes the line under its field, which shows either a
 * sample name or the reason the template is unusable. That line and OK both go by CheckFolderName,
 * so OK refuses just what the line reports. The settings are held by reference: the caller's
 * object must outlive the dialog and has the new values as soon as OK succeeds.
 */
#include "app/options_dlg.h"

#include "pass/folder_name.h"
#include "util/strings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

namespace {

QString Q(const std::wstring& text) {
    return QString::fromStdWString(text);
}

std::wstring W(const QString& text) {
    return text.toStdWString();
}

} // namespace

COptionsDlg::COptionsDlg(SortSettings& settings, std::wstring settingsPath, QWidget* parent)
    : QDialog(parent), settings_(settings), settingsPath_(std::move(settingsPath)) {
    setObjectName(QStringLiteral("IDD_OPTIONS"));
    setWindowTitle(tr("选项"));
    auto* form = new QFormLayout;

    suffixes_ = new QLineEdit(Q(JoinList(settings.suffixes)), this);
    suffixes_->setObjectName(QStringLiteral("IDC_SUFFIXES"));
    form->addRow(tr("文件类型（以 | 分隔）："), suffixes_);

    folderName_ = new QLineEdit(Q(settings.folderName), this);
    folderName_->setObjectName(QStringLiteral("IDC_FOLDER_NAME"));
    form->addRow(tr("文件夹名称（{width}、{height}、{class}，/ 表示子文件夹）："), folderName_);
    example_ = new QLabel(this);
    example_->setObjectName(QStringLiteral("IDC_FOLDER_EXAMPLE"));
    // The line repeats what the user types, so it must not be taken for markup: with format
    // detection a template such as "<b>{width}" could lose its tag on screen.
    example_->setTextFormat(Qt::PlainText);
    example_->setWordWrap(true);
    example_->setFixedHeight(2 * example_->fontMetrics().lineSpacing());
    form->addRow(QString(), example_);

    displayedSize_ = new QCheckBox(tr("按显示尺寸（旋转、像素宽高比）"), this);
    displayedSize_->setObjectName(QStringLiteral("IDC_DISPLAYED_SIZE"));
    displayedSize_->setChecked(settings.displayedSize);
    form->addRow(displayedSize_);

    mainStream_ = new QCheckBox(tr("测量主画面（默认的视频流，否则最大的）"), this);
    mainStream_->setObjectName(QStringLiteral("IDC_MAIN_STREAM"));
    mainStream_->setChecked(settings.mainStream);
    form->addRow(mainStream_);

    hidden_ = new QCheckBox(tr("也整理隐藏文件夹（以“.”开头，如回收站）"), this);
    hidden_->setObjectName(QStringLiteral("IDC_HIDDEN"));
    hidden_->setChecked(settings.hiddenFolders);
    form->addRow(hidden_);

    exclude_ = new QLineEdit(Q(JoinList(settings.exclude)), this);
    exclude_->setObjectName(QStringLiteral("IDC_EXCLUDE"));
    form->addRow(tr("跳过的名称（以 | 分隔）："), exclude_);

    depth_ = new QSpinBox(this);
    depth_->setObjectName(QStringLiteral("IDC_DEPTH"));
    // The range comes before the value, since a spin box clamps to its default 0 to 99: a stored
    // -1 would turn into 0 and 500 into 99. The special text replaces the number at the minimum,
    // so -1 is what reads as unlimited.
    depth_->setRange(-1, 1000);
    depth_->setSpecialValueText(tr("不限"));
    depth_->setValue(settings.maxDepth);
    form->addRow(tr("子文件夹层数："), depth_);

    remember_ = new QCheckBox(tr("记住路径"), this);
    remember_->setObjectName(QStringLiteral("IDC_REMEMBER"));
    remember_->setChecked(settings.rememberPaths);
    form->addRow(remember_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setLayout(form);

    connect(folderName_, &QLineEdit::textChanged, this, &COptionsDlg::ShowExample);
    // The field got its text before the signal was connected, so the first example has to be asked
    // for.
    ShowExample();
}

namespace {

/// The first brace of text that opens or closes no {width}, {height} or {class}, with what it encloses.
QString UnknownField(const QString& text) {
    // Matches an opening brace with what follows up to its closing brace, the next brace or a
    // slash, or else a lone closing brace. In "{width}_{fps}" the first match is a known field and
    // is passed over, and "{fps}" is returned; "{width/a" gives "{width", as a field cannot run
    // across a slash.
    static const QRegularExpression field(QStringLiteral("\\{[^{}/]*\\}?|\\}"));
    for (const QRegularExpressionMatch& match : field.globalMatch(text)) {
        const QString found = match.captured();
        if (found != QLatin1String("{width}") && found != QLatin1String("{height}") &&
            found != QLatin1String("{class}"))
            return found;
    }
    // Reached only when every match is a known field or there is none; the message still needs
    // something to name.
    return QStringLiteral("{");
}

} // namespace

QString COptionsDlg::ProblemText(const QString& folderName) const {
    switch (CheckFolderName(W(folderName))) {
    case FolderNameProblem::None:
        return {};
    case FolderNameProblem::Empty:
        // One result covers both an empty template and an empty piece within it, so the text
        // itself decides which message fits.
        return folderName.isEmpty() ? tr("不可用：名称为空") : tr("不可用：有一段为空（“//”，或以 / 结尾）");
    case FolderNameProblem::Absolute:
        return tr("不可用：不能以 / 开头");
    case FolderNameProblem::DotPiece:
        return tr("不可用：“.”和“..”不能作为一段");
    case FolderNameProblem::UnknownField:
        return tr("不可用：%1 不是 {width}、{height} 或 {class}").arg(UnknownField(folderName));
    case FolderNameProblem::RecordFolder:
        return tr("不可用：第一段不能是记录文件夹“merrowin”");
    case FolderNameProblem::NotLoggable:
        return tr("不可用：含有“->”、换行或其他控制字符，移动日志无法记录");
    case FolderNameProblem::TooLong:
        return tr("不可用：有一段给出的名称太长");
    }
    return {};
}

void COptionsDlg::ShowExample() {
    const QString problem = ProblemText(folderName_->text());
    // The line keeps its height whatever it says, so the window never grows for a passing mistake.
    QPalette palette = example_->palette();
    // The normal colour is taken from the dialog, not from the label, whose own palette may still
    // hold the red of an earlier problem.
    palette.setColor(QPalette::WindowText,
                     problem.isEmpty() ? this->palette().color(QPalette::WindowText) : QColor(Qt::red).darker(120));
    example_->setPalette(palette);
    if (!problem.isEmpty()) {
        example_->setText(problem);
        return;
    }
    // Only a template that passed the check gets here, so the sample is never built from an
    // unusable one.
    example_->setText(QStringLiteral("1920x1080 → ") + Q(FolderNameFor(W(folderName_->text()), L"1920", L"1080")));
}

void COptionsDlg::accept() {
    const std::wstring folderName = W(folderName_->text());
    // A template that would put size folders outside the folder is never taken.
    if (CheckFolderName(folderName) != FolderNameProblem::None) {
        // Returning without the base accept keeps the box open with nothing stored; the line under
        // the field already gives the reason.
        folderName_->setFocus();
        return;
    }
    settings_.suffixes = SplitString(W(suffixes_->text()), L"|");
    settings_.folderName = folderName;
    settings_.displayedSize = displayedSize_->isChecked();
    settings_.mainStream = mainStream_->isChecked();
    settings_.hiddenFolders = hidden_->isChecked();
    settings_.exclude =
        exclude_->text().isEmpty() ? std::vector<std::wstring>{} : SplitString(W(exclude_->text()), L"|");
    // Drops empty pieces, such as a doubled bar in "a||b" can leave, so that the list holds only
    // real names.
    std::erase(settings_.exclude, std::wstring());
    settings_.maxDepth = depth_->value();
    settings_.rememberPaths = remember_->isChecked();
    // Saved only after every field is taken over, so the file gets one complete set of choices.
    SaveSettings(settingsPath_, settings_);
    QDialog::accept();
}
