// exit_at_dialog: preloaded into a whole process by bench_startup. When the first dialog of the
// class named by BENCH_EXIT_AT_DIALOG has been shown and its events done, it writes the number of
// loaded shared objects and their file names to stderr and ends the process at once.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <string>
#include <utility>

extern quintptr qtHookData[];  // QtCore's hook table (private header qhooks_p.h)

namespace {

constexpr int kStartupHook = 5;  // QHooks::Startup

// The loaded shared objects' file names, each after a blank.
std::string loadedObjects(int* count)
{
    std::pair<int, std::string> seen{0, {}};
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* data) {
        auto* seen = static_cast<std::pair<int, std::string>*>(data);
        if (info->dlpi_name && *info->dlpi_name) {
            ++seen->first;
            const char* slash = std::strrchr(info->dlpi_name, '/');
            seen->second += ' ';
            seen->second += slash ? slash + 1 : info->dlpi_name;
        }
        return 0;
    }, &seen);
    *count = seen.first;
    return seen.second;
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
                    int count = 0;
                    const std::string names = loadedObjects(&count);
                    std::fprintf(stderr, "exit_at_dialog: %s shown, %d shared objects:%s\n", shown, count, names.c_str());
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
