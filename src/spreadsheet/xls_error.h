#pragma once
// XlsError: a spreadsheet that cannot be built or saved; message() is the text shown to the user.

#include <QString>
#include <stdexcept>

class XlsError : public std::runtime_error {
public:
    explicit XlsError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};
