#include "app/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>

namespace {

// The run's own texts (they come from the core as they are), for the catalogue.
[[maybe_unused]] const char* const kRunTexts[] = {
    QT_TRANSLATE_NOOP("RunText", "请选择文件夹"),
    QT_TRANSLATE_NOOP("RunText", "提示"),
    QT_TRANSLATE_NOOP("RunText", "1.本程序具有一定的危险性，请务必小心操作。"),
    QT_TRANSLATE_NOOP("RunText", "2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！"),
    QT_TRANSLATE_NOOP("RunText", "3.万一操作错误，请使用本程序自带的恢复功能！"),
    QT_TRANSLATE_NOOP("RunText", "是否继续？"),
    QT_TRANSLATE_NOOP("RunText", "終わり！"),
    QT_TRANSLATE_NOOP("RunText", "文件整理到目录中啦！"),
};

QPointer<QTranslator> programCatalogue;
QPointer<QTranslator> toolkitCatalogue;

bool IsPlainC(const QString& locale) {
    QString name = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX");
}

QString Translate(const QString& line) {
    QByteArray key = line.toUtf8();
    return QCoreApplication::translate("RunText", key.constData());
}

} // namespace

UiLanguage ChooseLanguage(const QString& messagesLocale, const QString& languageList) {
    if (IsPlainC(messagesLocale))
        return UiLanguage::Chinese;
    QStringList entries = languageList.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    entries += messagesLocale;
    for (const QString& entry : entries) {
        if (entry.startsWith(QLatin1String("zh")))
            return UiLanguage::Chinese;
        if (entry.startsWith(QLatin1String("en")))
            return UiLanguage::English;
    }
    return UiLanguage::English;
}

UiLanguage EnvironmentLanguage() {
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(name);
        if (!locale.isEmpty())
            break;
    }
    return ChooseLanguage(locale, qEnvironmentVariable("LANGUAGE"));
}

bool InstallTranslations(QCoreApplication& app, UiLanguage language) {
    delete programCatalogue;
    delete toolkitCatalogue;

    // Standard buttons (Yes, No, OK, Cancel) in the user's language.
    toolkitCatalogue = new QTranslator(&app);
    if (toolkitCatalogue->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkitCatalogue);

    if (language != UiLanguage::English)
        return true;
    // Built into the program, so it travels with the executable wherever that goes.
    programCatalogue = new QTranslator(&app);
    if (!programCatalogue->load(QStringLiteral(":/i18n/quadrel_en.qm")))
        return false;
    QCoreApplication::installTranslator(programCatalogue);
    return true;
}

QString RunText(const std::wstring& text) {
    static const QRegularExpression timeTaken(QStringLiteral("^耗时:(\\d+)分(\\d+)秒$"));
    static const QRegularExpression leftAlone(QStringLiteral("^有(\\d+)个文件留在原处。$"));
    QStringList lines = QString::fromStdWString(text).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.isEmpty())
            continue;
        QRegularExpressionMatch time = timeTaken.match(line);
        QRegularExpressionMatch left = leftAlone.match(line);
        if (time.hasMatch())
            line = QCoreApplication::translate("RunText", "耗时:%1分%2秒").arg(time.captured(1), time.captured(2));
        else if (left.hasMatch())
            line = QCoreApplication::translate("RunText", "有%1个文件留在原处。").arg(left.captured(1));
        else
            line = Translate(line);
    }
    return lines.join(QLatin1Char('\n'));
}
