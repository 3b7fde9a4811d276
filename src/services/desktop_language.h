#pragma once
// DesktopLanguage: Qt's own texts (file dialogs, context menus, standard buttons) in the desktop's
// language when Qt has it, otherwise in Chinese.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace DesktopLanguage {

// Installs Qt's translation (qtbase_*) for the first of `languages` ("zh-CN", "de" ...) that has
// one, else the Chinese one; the name of the one installed ("zh_CN"), empty when none is found.
// English and the "C" locale take Chinese: the program's own texts are Chinese.
QString install(QCoreApplication& app, const QStringList& languages);
// The desktop's languages, as the system locale gives them.
QStringList systemLanguages();

}  // namespace DesktopLanguage
