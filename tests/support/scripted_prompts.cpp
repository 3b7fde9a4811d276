/*
 * Answers the program's prompts from three queues: button answers, file paths and passwords. Each
 * call first adds a record, then takes the front entry of its queue; save, open and folder dialogs
 * share one queue, so paths must be queued in the order the dialogs appear.
 */
#include "support/scripted_prompts.h"

#include "widgets/qt_prompts.h"

#include <gtest/gtest.h>

int ScriptedPrompts::message(QWidget*, const QString& title, const QString& text, Icon icon, int buttons)
{
    records << PromptRecord{title, text, icon, buttons};
    // Runs before the answer is taken, so the callback can still queue the answer to this very
    // question.
    if (onPrompt) onPrompt(records.last());
    // A box with only OK uses up no scripted answer, which keeps the queue in step with the real
    // questions.
    if (buttons == Ok) return Ok;
    if (answers_.isEmpty()) {
        // Marks the test as failed without stopping it; the declining answer lets the program
        // carry on.
        ADD_FAILURE() << "unscripted question: " << text.toStdString();
        return (buttons & Cancel) ? Cancel : No;
    }
    return answers_.takeFirst();
}

QString ScriptedPrompts::saveFile(QWidget*, const QString& caption, const QString& proposed,
                                  const QString& filter, const QString& defaultSuffix)
{
    records << PromptRecord{caption, proposed, NoIcon, 0, QStringLiteral("save")};
    lastFilter = filter;
    lastSuffix = defaultSuffix;
    lastProposed = proposed;
    return files_.isEmpty() ? QString() : files_.takeFirst();
}

QString ScriptedPrompts::openFile(QWidget*, const QString& caption, const QString& dir, const QString& filter)
{
    records << PromptRecord{caption, dir, NoIcon, 0, QStringLiteral("open")};
    if (onPrompt) onPrompt(records.last());
    lastFilter = filter;
    return files_.isEmpty() ? QString() : files_.takeFirst();
}

QString ScriptedPrompts::chooseFolder(QWidget*, const QString& caption, const QString& dir)
{
    records << PromptRecord{caption, dir, NoIcon, 0, QStringLiteral("folder")};
    return files_.isEmpty() ? QString() : files_.takeFirst();
}

QString ScriptedPrompts::askPassword(QWidget* parent, const QString& title, const QString& label)
{
    records << PromptRecord{title, label, NoIcon, 0, QStringLiteral("password")};
    if (onPrompt) onPrompt(records.last());
    // The scripted passwords stay queued when the real dialog is shown.
    if (realPasswordDialog) return QtPrompts().askPassword(parent, title, label);
    return passwords_.isEmpty() ? QString() : passwords_.takeFirst();
}

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const auto& r : records)
        if (r.kind == QLatin1String("message")) out << r.text;
    return out;
}
