/*
 * Tries the given languages in order and installs the first Qt translation that loads, with
 * Chinese appended as the last resort.
 */
#include "services/desktop_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace DesktopLanguage {

QStringList systemLanguages() { return QLocale::system().uiLanguages(); }

QString install(QCoreApplication& app, const QStringList& languages)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList tried = languages;
    tried << QStringLiteral("zh-CN");
    for (const QString& language : std::as_const(tried)) {
        const QLocale locale(language);
        // Skipped before any loading, so with "en-US", "de" the German translation is tried next.
        if (locale.language() == QLocale::English || locale.language() == QLocale::C) continue;
        auto* translator = new QTranslator(&app);
        // Tries "qtbase_zh_CN", then "qtbase_zh".
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            return translator->language();
        }
        // The application owns each translator, so a failed one would otherwise stay until exit.
        delete translator;
    }
    return {};
}

}  // namespace DesktopLanguage
