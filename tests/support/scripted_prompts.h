#pragma once
// ScriptedPrompts: records every message box and answers questions and file dialogs from a script.

#include "services/prompts.h"

#include <QList>
#include <QStringList>
#include <functional>

struct PromptRecord {
    QString title;
    QString text;
    Prompts::Icon icon = Prompts::NoIcon;
    int buttons = 0;
    QString kind = QStringLiteral("message");  // message, save, open, folder, password
};

class ScriptedPrompts : public Prompts {
public:
    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& proposed,
                     const QString& filter, const QString& defaultSuffix) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir) override;
    QString askPassword(QWidget* parent, const QString& title, const QString& label) override;

    // Answers for the next questions (a box with more than an OK button), in order.
    void answer(int button) { answers_ << button; }
    // Answers for the next file dialogs, in order; an empty text cancels.
    void answerFile(const QString& path) { files_ << path; }
    // Answers for the next password entries, in order; an empty text cancels (also when none is left).
    void answerPassword(const QString& text) { passwords_ << text; }

    // Called with every record as it is made (to look at the windows while a question is open).
    std::function<void(const PromptRecord&)> onPrompt;
    // Password entries show the real dialog instead of taking scripted answers.
    bool realPasswordDialog = false;

    QList<PromptRecord> records;
    // The texts of all message boxes so far.
    QStringList texts() const;
    const PromptRecord* last() const { return records.isEmpty() ? nullptr : &records.last(); }
    // Details of the last save dialog.
    QString lastFilter, lastSuffix, lastProposed;
    void clear() { records.clear(); }
    int pendingAnswers() const { return int(answers_.size()); }

private:
    QList<int> answers_;
    QStringList files_;
    QStringList passwords_;
};
