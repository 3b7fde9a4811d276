#pragma once
// LibqrencodeLoader: libqrencode, opened at the first QR code drawn, so a program that never prints
// one does not load it.

#include "db/shared_library.h"

#include <qrencode.h>

// Opened once at the first call (throws Missing when libqrencode.so.4 is not installed);
// tests may name another file first.
struct LibqrencodeLoader : SharedLibraryLoader<LibqrencodeLoader> {
    static SharedLibrary& library();
};

// The functions of libqrencode the reports call, each looked up at its first call: qr::QRcode_free(code).
#define QINGHE_LIBQRENCODE(name) QINGHE_LIBRARY_FUNCTION(LibqrencodeLoader::symbol, name)

namespace qr {
QINGHE_LIBQRENCODE(QRcode_encodeString8bit)
QINGHE_LIBQRENCODE(QRcode_free)
}  // namespace qr

#undef QINGHE_LIBQRENCODE
