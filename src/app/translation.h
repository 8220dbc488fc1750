#pragma once

#include <QString>

#include <string>

class QCoreApplication;

/// The interface's language: the program's own Chinese texts, or the English catalogue.
enum class UiLanguage { Chinese, English };

/// The language for a message locale (LC_ALL, else LC_MESSAGES, else LANG) and a LANGUAGE list, as gettext reads
/// them: no locale, "C" and "POSIX" (with any codeset) mean English, as on the command line, and LANGUAGE is then
/// ignored; otherwise the first Chinese or English entry of LANGUAGE, else of the locale, decides, and any other
/// language gets English.
UiLanguage ChooseLanguage(const QString& messagesLocale, const QString& languageList);

/// ChooseLanguage for this process's environment.
UiLanguage EnvironmentLanguage();

/// Installs on app the English catalogue when language is English, or Qt's own Chinese catalogue (its standard
/// buttons and pickers, from where Qt keeps its translations or beside the program) when it is Chinese, removing
/// what an earlier call installed. Returns false when the English catalogue was wanted but could not be loaded; the
/// program's own texts are then shown. A missing Chinese catalogue of Qt's is only warned about.
bool InstallTranslations(QCoreApplication& app, UiLanguage language);

/// A text of the run (a question, a message, a picker's title, a file error) in the interface's language, line by
/// line: every line the catalogue knows is translated, a line that fills the blanks of one of the run's texts
/// (app/run_texts.h) with what it filled them with; any other line (a folder's path) stays as is.
QString RunText(const std::wstring& text);
