#pragma once
// SilentPrompts: answers every box at once for the benchmarks and keeps the last text.

#include "services/prompts.h"

class SilentPrompts : public Prompts {
public:
    // The answer to a question that offers it; otherwise OK.
    explicit SilentPrompts(int preferred = Yes) : preferred_(preferred) {}
    int message(QWidget*, const QString&, const QString& text, Icon, int buttons) override
    {
        last = text;
        return (buttons & preferred_) ? preferred_ : Ok;
    }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString last;

private:
    int preferred_;
};
