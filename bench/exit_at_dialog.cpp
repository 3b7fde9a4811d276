// exit_at_dialog: preloaded into a whole process by bench_startup. When the first dialog of the
// class named by BENCH_EXIT_AT_DIALOG has been shown and its events done, it writes the number of
// loaded shared objects to stderr and ends the process at once.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>

extern quintptr qtHookData[];  // QtCore's hook table (private header qhooks_p.h)

namespace {

constexpr int kStartupHook = 5;  // QHooks::Startup

int loadedObjects()
{
    int n = 0;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* count) {
        if (info->dlpi_name && *info->dlpi_name) ++*static_cast<int*>(count);
        return 0;
    }, &n);
    return n;
}

class ExitAtDialog : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            const char* wanted = std::getenv("BENCH_EXIT_AT_DIALOG");
            const char* shown = watched->metaObject()->className();
            if (qobject_cast<QDialog*>(watched)) {
                const bool match = !wanted || !*wanted || std::strcmp(wanted, shown) == 0;
                QTimer::singleShot(0, [match, shown] {
                    std::fprintf(stderr, "exit_at_dialog: %s shown, %d shared objects\n", shown, loadedObjects());
                    std::fflush(stderr);
                    std::_Exit(match ? 0 : 3);
                });
            }
        }
        return false;
    }
};

void onStartup()
{
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(new ExitAtDialog);
}

struct Install {
    Install() { qtHookData[kStartupHook] = reinterpret_cast<quintptr>(&onStartup); }
} install;

}  // namespace
