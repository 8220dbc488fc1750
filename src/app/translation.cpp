#include "app/translation.h"

#include "app/run_texts.h"
#include "platform/file_system.h"
#include "util/path.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>

#include <vector>

namespace {

QPointer<QTranslator> programCatalogue;
QPointer<QTranslator> toolkitCatalogue;

bool IsPlainC(const QString& locale) {
    QString name = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX");
}

/// One text with blanks, as a pattern that finds its fixed parts in a line and captures what fills the blanks.
struct RunTemplate {
    const char* source;
    QRegularExpression pattern;
    QList<QChar> blanks; ///< in the order they appear: 'n' for the count, '1' or '2' for a text
};

const std::vector<RunTemplate>& RunTemplates() {
    static const std::vector<RunTemplate> templates = [] {
        std::vector<RunTemplate> built;
        static const QRegularExpression blank(QStringLiteral("%([n12])"));
        for (const char* source : kRunTemplates) {
            const QString text = QString::fromUtf8(source);
            RunTemplate entry{source, {}, {}};
            QString pattern = QStringLiteral("^");
            qsizetype at = 0;
            for (const QRegularExpressionMatch& match : blank.globalMatch(text)) {
                pattern += QRegularExpression::escape(text.mid(at, match.capturedStart() - at));
                const QChar kind = match.captured(1).at(0);
                pattern += kind == QLatin1Char('n') ? QStringLiteral("(\\d+)") : QStringLiteral("(.+?)");
                entry.blanks += kind;
                at = match.capturedEnd();
            }
            pattern += QRegularExpression::escape(text.mid(at)) + QStringLiteral("$");
            entry.pattern.setPattern(pattern);
            built.push_back(std::move(entry));
        }
        return built;
    }();
    return templates;
}

QString TranslateLine(const QString& line) {
    const QByteArray key = line.toUtf8();
    QString translated = QCoreApplication::translate("RunText", key.constData());
    if (translated != line)
        return translated;
    for (const RunTemplate& entry : RunTemplates()) {
        const QRegularExpressionMatch match = entry.pattern.match(line);
        if (!match.hasMatch())
            continue;
        int count = -1;
        QString first;
        QString second;
        for (qsizetype i = 0; i < entry.blanks.size(); ++i) {
            const QString filled = match.captured(int(i) + 1);
            if (entry.blanks.at(i) == QLatin1Char('n'))
                count = filled.toInt();
            else
                (entry.blanks.at(i) == QLatin1Char('1') ? first : second) = filled;
        }
        translated = QCoreApplication::translate("RunText", entry.source, nullptr, count);
        if (entry.blanks.contains(QLatin1Char('2')))
            return translated.arg(first, second);
        if (entry.blanks.contains(QLatin1Char('1')))
            return translated.arg(first);
        return translated;
    }
    return line;
}

/// Where Qt's own catalogues may lie: where this Qt keeps them, then beside the program (a copy carried with it).
QStringList ToolkitCatalogueFolders() {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    const QString program = QString::fromStdWString(ParentPath(ExecutablePath(), kSeparator));
    if (!program.isEmpty()) {
        folders += program + QStringLiteral("/translations");
        folders += QDir::cleanPath(program + QStringLiteral("/../share/qt6/translations"));
    }
    return folders;
}

} // namespace

UiLanguage ChooseLanguage(const QString& messagesLocale, const QString& languageList) {
    // As gettext does for the command line: the C locale means the untranslated messages, which are English there.
    if (IsPlainC(messagesLocale))
        return UiLanguage::English;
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

    if (language != UiLanguage::English) {
        // Qt's standard buttons (Yes, No, OK) and pickers speak the language of the texts beside them: Chinese here,
        // in the simplified characters of the program's own texts. In English they need no catalogue at all.
        toolkitCatalogue = new QTranslator(&app);
        bool found = false;
        for (const QString& folder : ToolkitCatalogueFolders()) {
            if (toolkitCatalogue->load(QStringLiteral("qtbase_zh_CN"), folder)) {
                found = QCoreApplication::installTranslator(toolkitCatalogue);
                break;
            }
        }
        if (!found)
            qWarning("quadrel: Qt's Chinese catalogue qtbase_zh_CN.qm is missing (Debian: qt6-translations-l10n); "
                     "the standard buttons stay English");
        return true;
    }
    // Built into the program, so it travels with the executable wherever that goes.
    programCatalogue = new QTranslator(&app);
    if (!programCatalogue->load(QStringLiteral(":/i18n/quadrel_en.qm")))
        return false;
    QCoreApplication::installTranslator(programCatalogue);
    return true;
}

QString RunText(const std::wstring& text) {
    QStringList lines = QString::fromStdWString(text).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (!line.isEmpty())
            line = TranslateLine(line);
    }
    return lines.join(QLatin1Char('\n'));
}
