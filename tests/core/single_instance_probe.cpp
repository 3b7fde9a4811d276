// A second process for the single-instance tests.
// single_instance_probe <lock-dir> try   — the start-up step; prints the message it would show
// single_instance_probe <lock-dir> hold  — claims, prints "held", keeps the lock until stdin closes
#include "platform/single_instance.h"
#include "services/prompts.h"

#include <cstdio>
#include <cstring>

namespace {
class PrintedPrompts : public Prompts {
public:
    int message(QWidget*, const QString& title, const QString& text, Icon, int) override
    {
        std::printf("%s|%s\n", title.toUtf8().constData(), text.toUtf8().constData());
        return Ok;
    }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};
}

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    SingleInstance instance(Prompts::applicationTitle(), QString::fromLocal8Bit(argv[1]));
    if (std::strcmp(argv[2], "try") == 0) {
        PrintedPrompts prompts;
        const bool go = instance.claimOrTell(prompts);
        if (go) std::printf("started\n");
        return go ? 0 : 1;
    }
    if (instance.claim() != SingleInstance::Claimed) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
