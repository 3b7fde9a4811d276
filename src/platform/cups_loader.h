#pragma once
// CupsLoader: the CUPS client library, opened at the first use of a print queue, so a counter that
// never prints to a queue does not load it (nor the libraries it brings: Avahi, GnuTLS, Kerberos).

#include "db/shared_library.h"

#include <cups/cups.h>

// Opened once at the first call (throws Missing when libcups.so.2 is not installed);
// tests may name another file first.
struct CupsLoader : SharedLibraryLoader<CupsLoader> {
    static SharedLibrary& library();
};

// The functions of libcups the program calls, each looked up at its first call: cups::cupsGetDests2(http, &dests).
#define QINGHE_CUPS(name) QINGHE_LIBRARY_FUNCTION(CupsLoader::symbol, name)

namespace cups {
QINGHE_CUPS(cupsAddOption)
QINGHE_CUPS(cupsCancelJob2)
QINGHE_CUPS(cupsCheckDestSupported)
QINGHE_CUPS(cupsCopyDestInfo)
QINGHE_CUPS(cupsCreateJob)
QINGHE_CUPS(cupsEncryption)
QINGHE_CUPS(cupsFinishDocument)
QINGHE_CUPS(cupsFreeDestInfo)
QINGHE_CUPS(cupsFreeDests)
QINGHE_CUPS(cupsFreeOptions)
QINGHE_CUPS(cupsGetDests2)
QINGHE_CUPS(cupsGetNamedDest)
QINGHE_CUPS(cupsGetOption)
QINGHE_CUPS(cupsLastError)
QINGHE_CUPS(cupsLastErrorString)
QINGHE_CUPS(cupsPrintFile2)
QINGHE_CUPS(cupsServer)
QINGHE_CUPS(cupsSetServer)
QINGHE_CUPS(cupsStartDocument)
QINGHE_CUPS(cupsWriteRequestData)
QINGHE_CUPS(httpClose)
QINGHE_CUPS(httpConnect2)
QINGHE_CUPS(ippPort)
}  // namespace cups

#undef QINGHE_CUPS
