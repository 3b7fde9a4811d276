#pragma once
// LibqrencodeLoader: libqrencode, opened at the first QR code drawn, so a program that never prints
// one does not load it.

#include <QString>
#include <qrencode.h>
#include <stdexcept>

class LibqrencodeLoader {
public:
    // A missing library or function, in Chinese.
    class Missing : public std::runtime_error {
    public:
        explicit Missing(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
        const QString& text() const { return text_; }

    private:
        QString text_;
    };

    // Opens libqrencode.so.4 once; throws Missing when it is not installed.
    static void load();
    static bool isLoaded();
    // A function of the library (opened first); throws Missing when the library or the function is missing.
    static void* symbol(const char* name);
    // Another file to open instead of libqrencode.so.4, before the first use (tests name one that is not there).
    static void useFile(const char* fileName);
};

// The functions of libqrencode the reports call, by their own names and declarations, each looked
// up at its first call: qr::QRcode_free(code).
#define QINGHE_LIBQRENCODE(name)                                                                            \
    template <class... A>                                                                                   \
    auto name(A... a)                                                                                       \
    {                                                                                                       \
        static const auto f = reinterpret_cast<decltype(&::name)>(LibqrencodeLoader::symbol(#name));        \
        return f(a...);                                                                                     \
    }

namespace qr {
QINGHE_LIBQRENCODE(QRcode_encodeString8bit)
QINGHE_LIBQRENCODE(QRcode_free)
}  // namespace qr

#undef QINGHE_LIBQRENCODE
