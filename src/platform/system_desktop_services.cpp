/*
 * Writes launcher files, starts programs, opens folders and starts the screen saver by
 * freedesktop.org conventions. createShortcut() takes its text from launcherText(), saves the file
 * whole and then marks it executable. startProgram() relies on resolveProgram(), the same check
 * that answers programExists(), so both agree on what can be run. The two screen saver methods
 * look for the xdg-screensaver tool first and turn to D-Bus after that.
 */
#include "platform/system_desktop_services.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Escapes of a string value in a desktop entry.
QString entryValue(const QString& s)
{
    QString out;
    for (QChar c : s) {
        // Each character is looked at once, so backslashes added here are not escaped again. A raw
        // line break would end the value and start a new line of the entry.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// One argument of an Exec line: quoted when it holds a reserved character.
QString execArgument(const QString& arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    QString a = arg;
    // A single % begins a field code in Exec, so 100%.sh has to be written as 100%%.sh.
    a.replace('%', "%%");
    // Without quotes an empty argument would vanish from the line.
    bool quote = a.isEmpty();
    for (QChar c : a)
        if (reserved.contains(c)) quote = true;
    if (!quote) return a;
    QString out = "\"";
    for (QChar c : a) {
        // These four keep a special meaning inside double quotes and need a backslash there.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

SystemDesktopServices::SystemDesktopServices(QString desktopDir) : desktopDir_(std::move(desktopDir)) {}

QByteArray SystemDesktopServices::launcherText(const QString& name, const QString& executable, const QString& workingDir)
{
    QString t;
    t += "[Desktop Entry]\n";
    t += "Type=Application\n";
    t += "Version=1.0\n";
    t += "Name=" + entryValue(name) + "\n";
    // Two layers, in this order: the path /opt/a$b is first quoted as "/opt/a\$b", then escaped as
    // a string value to "/opt/a\\$b". A reader undoes them the other way round.
    t += "Exec=" + entryValue(execArgument(executable)) + "\n";
    t += "Path=" + entryValue(workingDir) + "\n";
    t += "Terminal=false\n";
    return t.toUtf8();
}

bool SystemDesktopServices::createShortcut(const QString& name, const QString& executable, const QString& workingDir)
{
    const QString dir = desktopDir_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : desktopDir_;
    // A missing desktop folder is not created.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
    QSaveFile f(QDir(dir).filePath(name + ".desktop"));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(launcherText(name, executable, workingDir));
    // commit() also reports an earlier failed write, so write() needs no check of its own; until
    // it succeeds, a launcher of that name stays as it was.
    if (!f.commit()) return false;
    // Desktops start only launchers that are marked executable.
    QFile::setPermissions(f.fileName(), QFile::permissions(f.fileName()) | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

void SystemDesktopServices::startScreenSaver()
{
    const QString xdg = QStandardPaths::findExecutable("xdg-screensaver");
    // D-Bus is tried only when the tool is missing or cannot be started.
    if (!xdg.isEmpty() && QProcess::startDetached(xdg, {"activate"})) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                       "org.freedesktop.ScreenSaver", "SetActive");
    call << true;
    // Sent without waiting for a reply, so a slow service does not hold the program.
    bus.asyncCall(call);
}

bool SystemDesktopServices::hasScreenSaver()
{
    if (!QStandardPaths::findExecutable("xdg-screensaver").isEmpty()) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered("org.freedesktop.ScreenSaver");
}

QString SystemDesktopServices::resolveProgram(const QString& path)
{
    QStringList candidates{path};
    // Tools/Calc.EXE is tried as given first, then as Tools/Calc.
    if (path.endsWith(".exe", Qt::CaseInsensitive)) candidates << path.left(path.size() - 4);
    for (const QString& c : candidates) {
        const QFileInfo fi(c);
        // Folders usually carry the execute bit too, hence isFile(). The absolute path keeps the
        // result independent of the current folder and of PATH.
        if (fi.isFile() && fi.isExecutable()) return fi.absoluteFilePath();
    }
    return {};
}

bool SystemDesktopServices::startProgram(const QString& path)
{
    const QString program = resolveProgram(path);
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

void SystemDesktopServices::openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
