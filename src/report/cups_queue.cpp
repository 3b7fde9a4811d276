// CupsQueue: jobs of finished PDF files on CUPS queues.
#include "report/cups_queue.h"

#include <cups/cups.h>

namespace CupsQueue {

// An unknown queue, or one whose details cannot be obtained, counts as not taking PDF. The
// destination and its info are allocated by libcups, so both are freed here on every path that got
// them.
bool takesPdf(const QString& queue)
{
    if (queue.isEmpty()) return false;
    const QByteArray name = queue.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) return false;
    bool pdf = false;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        pdf = cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format", CUPS_FORMAT_PDF) != 0;
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return pdf;
}

bool submit(const QString& queue, const QString& pdfFile, const QString& title, int copies, bool collate,
            QString* error)
{
    cups_option_t* options = nullptr;
    int count = 0;
    // cupsAddOption may reallocate the array and returns the new count, so each call must be fed
    // the previous count. It copies the strings, which lets the temporary byte arrays go.
    count = cupsAddOption("document-format", CUPS_FORMAT_PDF, count, &options);
    // For a single copy neither option is sent, and collate has no effect.
    if (copies > 1) {
        count = cupsAddOption("copies", QByteArray::number(copies).constData(), count, &options);
        count = cupsAddOption("multiple-document-handling",
                              collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                              count, &options);
    }
    // CUPS expects UTF-8 for the queue and title, but the path is opened as a local file and so
    // uses the local encoding. A job number of 0 means failure.
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), pdfFile.toLocal8Bit().constData(),
                                   title.toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    if (job > 0) return true;
    if (error)
        *error = QStringLiteral("打印机“%1”没有接受打印任务，请检查打印机。\n%2").arg(queue, QString::fromUtf8(cupsLastErrorString()));
    return false;
}

}  // namespace CupsQueue
