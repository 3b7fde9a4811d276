#pragma once
// LibqrencodeLoader: libqrencode, opened at the first QR code drawn, so a program that never prints
// one does not load it.

#include "db/shared_library.h"

#include <qrencode.h>

class LibqrencodeLoader {
public:
    using Missing = SharedLibrary::Missing;

    // Opens libqrencode.so.4 once; throws Missing when it is not installed.
    static void load();
    static bool isLoaded();
    // A function of the library (opened first); throws Missing when the library or the function is missing.
    static void* symbol(const char* name);
    // Another file to open instead of libqrencode.so.4, before the first use (tests name one that is not there).
    static void useFile(const char* fileName);
};

// The functions of libqrencode the reports call, each looked up at its first call: qr::QRcode_free(code).
#define QINGHE_LIBQRENCODE(name) QINGHE_LIBRARY_FUNCTION(LibqrencodeLoader::symbol, name)

namespace qr {
QINGHE_LIBQRENCODE(QRcode_encodeString8bit)
QINGHE_LIBQRENCODE(QRcode_free)
}  // namespace qr

#undef QINGHE_LIBQRENCODE
