// Start-up: title, single instance, data services, main window with the login, long-lived windows.
#include "app/screens.h"
#include "platform/keychain_credential_store.h"
#include "platform/single_instance.h"
#include "platform/system_desktop_services.h"
#include "report/report_object_kinds.h"
#include "services/data_module.h"
#include "services/database_copy_command.h"
#include "services/desktop_language.h"
#include "services/jet_import_command.h"
#include "services/partial_file.h"
#include "services/prompts.h"
#include "shell/builtin_pictures.h"
#include "shell/main_window.h"
#include "widgets/full_width_keys.h"
#include "widgets/qt_prompts.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    // Moving a studio's data between its file and a server runs without windows.
    if (argc > 1 && QByteArray(argv[1]) == DatabaseCopyCommand::kOption) {
        QCoreApplication core(argc, argv);
        return DatabaseCopyCommand::run(core.arguments().mid(1), [](const QString& key) {
            KeychainCredentialStore credentials;
            return credentials.read(key).value_or(QString());
        });
    }
    // The technicians' conversion of an Access/Jet file runs without windows.
    if (argc > 1 && QByteArray(argv[1]) == JetImportCommand::kOption) {
        QCoreApplication core(argc, argv);
        return JetImportCommand::run(core.arguments().mid(1), [] {
            KeychainCredentialStore credentials;
            return credentials.read(TDataModule2::databasePasswordKey()).value_or(QString());
        });
    }
    QApplication app(argc, argv);
    // The title the desktop shows for the running program.
    QApplication::setApplicationName(Prompts::applicationTitle());
    QApplication::setWindowIcon(QIcon(BuiltinPictures::icon()));
    // File dialogs, context menus and standard buttons speak the desktop's language, else Chinese.
    DesktopLanguage::install(app, DesktopLanguage::systemLanguages());
    // Full-width figures of a Chinese input method reach date and number boxes as ASCII.
    FullWidthKeys::install();

    // The object kinds report templates may hold.
    ReportObjectKinds::registerStandardKinds();

    QtPrompts prompts;
    SingleInstance instance(Prompts::applicationTitle());
    if (!instance.claimOrTell(prompts)) return 0;

    // Remembered login password and database password; without a desktop store nothing is kept.
    KeychainCredentialStore credentials;
    TDataModule2 dm(ProgramDir::ofApplication(), prompts, credentials);
    // Day-old leftovers of interrupted copies, restores and password changes.
    PartialFile::sweepAtStart(dm.databasePath(), dm.dir().backupDir());
    SystemDesktopServices desktop;

    TForm1 main(dm, desktop);
    registerScreens(main);
    // The login runs here; cancelling it ends the program before anything else exists.
    if (!main.start()) return 0;

    // Long-lived windows, hidden, created after the login.
    createLongLivedWindows(main);

    // The first showing opens the birthday reminder when dl.srtx is "T".
    main.show();
    return app.exec();
}
