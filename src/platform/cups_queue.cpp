/*
 * Finds CUPS print queues and sends them raw bytes or PDF files. Each operation opens its own
 * connection, which the Http pointer closes on every way out, and calls libcups through the
 * loader. When the library is absent, the loader's Missing exception is caught here: the queries
 * then answer with nothing or false, and the send functions return false with a Chinese text in
 * *error.
 */
#include "platform/cups_queue.h"

#include "platform/cups_loader.h"

#include <memory>

namespace CupsQueue {

namespace {

struct HttpClose {
    void operator()(http_t* h) const { cups::httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// One connection to the configured server, so only its own queues are listed. A server that does not
// answer holds the caller at most `msec`.
Http connectServer(int msec, QString* error)
{
    // The 1 asks for a blocking connection, and msec limits the connection attempt; the callers
    // here pass 1000 for queries and 3000 for sending.
    Http http(cups::httpConnect2(cups::cupsServer(), cups::ippPort(), nullptr, AF_UNSPEC, cups::cupsEncryption(), 1, msec, nullptr));
    if (!http && error) *error = QStringLiteral("无法连接打印服务（CUPS），请检查打印服务是否在运行");
    return http;
}

// The server's reason in Chinese for the common ones, else its own words.
QString lastError()
{
    // libcups keeps the status of the latest request only, so this describes whichever call came
    // last.
    switch (cups::cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND: return QStringLiteral("打印队列不存在");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: return QStringLiteral("打印队列已停止接收打印任务");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED: return QStringLiteral("没有使用这个打印队列的权限");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return QStringLiteral("打印服务（CUPS）没有运行");
    default: return QString::fromUtf8(cups::cupsLastErrorString());
    }
}

QString failedText(const QString& queue, const QString& why)
{
    return QStringLiteral("向打印队列“%1”发送失败：%2").arg(queue, why);
}

}  // namespace

bool isQueuePort(const QString& port) { return port.startsWith(kPrefix); }
// A port without the prefix gives an empty queue name, which takesPdf answers with false. For any
// queue q, queueOf(portOf(q)) is q again.
QString queueOf(const QString& port) { return isQueuePort(port) ? port.mid(kPrefix.size()) : QString(); }
QString portOf(const QString& queue) { return kPrefix + queue; }

Queues find()
try {
    Queues out;
    Http http = connectServer(1000, nullptr);
    if (!http) return out;
    cups_dest_t* dests = nullptr;
    const int n = cups::cupsGetDests2(http.get(), &dests);
    for (int i = 0; i < n; ++i) {
        const cups_dest_t& d = dests[i];
        // Tested before instances are skipped, so a default that is an instance still counts.
        if (d.is_default) out.hasDefault = true;
        // An instance is a saved set of options for a queue and shares its name; listing it would
        // show the queue twice.
        if (d.instance) continue;
        // A queue made without a driver ("lpadmin -m raw") hands the bytes on as they came.
        const char* model = cups::cupsGetOption("printer-make-and-model", d.num_options, d.options);
        if (model && QString::fromUtf8(model) == QLatin1String("Local Raw Printer")) out.raw << QString::fromUtf8(d.name);
    }
    // The names were copied into QStrings above, so the array can go.
    cups::cupsFreeDests(n, dests);
    out.raw.sort();
    return out;
} catch (const CupsLoader::Missing&) {
    return {};  // without the library no queue can be used
}

namespace {

// Sends one job in fixed steps: create the job, start its only document, write the bytes, finish
// the document. The error pointer must not be null, as each failure writes through it.
bool sendRaw(const QString& queue, const QByteArray& bytes, const QString& title, QString* error)
{
    const auto fail = [&](const QString& why) {
        *error = failedText(queue, why);
        return false;
    };
    QString why;
    Http http = connectServer(3000, &why);
    if (!http) return fail(why);
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    // Only tests that the queue exists; the job itself is addressed by name, so the destination is
    // freed at once.
    cups_dest_t* dest = cups::cupsGetNamedDest(http.get(), name.constData(), nullptr);
    if (!dest) return fail(QStringLiteral("打印队列不存在"));
    cups::cupsFreeDests(1, dest);
    const int job = cups::cupsCreateJob(http.get(), name.constData(), jobTitle.constData(), 0, nullptr);
    if (job <= 0) return fail(lastError());
    // The raw format tells CUPS to pass the bytes on unfiltered, and the final 1 marks this as the
    // job's last document.
    if (cups::cupsStartDocument(http.get(), name.constData(), job, jobTitle.constData(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        // The job already exists on the server at this point and would otherwise stay there
        // without a document.
        cups::cupsCancelJob2(http.get(), name.constData(), job, 0);
        return fail(lastError());
    }
    if (cups::cupsWriteRequestData(http.get(), bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        // Ends the open document request first, so that the cancel can use the same connection.
        cups::cupsFinishDocument(http.get(), name.constData());
        cups::cupsCancelJob2(http.get(), name.constData(), job, 0);
        return fail(lastError());
    }
    if (cups::cupsFinishDocument(http.get(), name.constData()) != IPP_STATUS_OK) return fail(lastError());
    // Success means the server took the document, not that paper has come out.
    return true;
}

}  // namespace

bool send(const QString& queue, const QByteArray& bytes, const QString& title, QString* error)
{
    try {
        return sendRaw(queue, bytes, title, error);
    } catch (const CupsLoader::Missing& e) {
        *error = failedText(queue, e.text());
        return false;
    }
}

bool takesPdf(const QString& queue)
try {
    if (queue.isEmpty()) return false;
    Http http = connectServer(1000, nullptr);
    if (!http) return false;
    const QByteArray name = queue.toUtf8();
    cups_dest_t* dest = cups::cupsGetNamedDest(http.get(), name.constData(), nullptr);
    if (!dest) return false;
    bool pdf = false;
    // Without details from the printer the answer stays false.
    if (cups_dinfo_t* info = cups::cupsCopyDestInfo(http.get(), dest)) {
        pdf = cups::cupsCheckDestSupported(http.get(), dest, info, "document-format", CUPS_FORMAT_PDF) != 0;
        cups::cupsFreeDestInfo(info);
    }
    cups::cupsFreeDests(1, dest);
    return pdf;
} catch (const CupsLoader::Missing&) {
    return false;
}

bool sendPdf(const QString& queue, const QString& pdfFile, const QString& title, int copies, bool collate,
             QString* error)
try {
    QString why;
    Http http = connectServer(3000, &why);
    if (!http) {
        *error = failedText(queue, why);
        return false;
    }
    cups_option_t* options = nullptr;
    int count = 0;
    if (copies > 1) {
        // cupsAddOption returns the new number of options and may move the array, so both count
        // and options are passed on from call to call. With copies = 3 and collate set, three
        // options result; with one copy only the format is sent and collate has no effect.
        count = cups::cupsAddOption("copies", QByteArray::number(copies).constData(), count, &options);
        count = cups::cupsAddOption("multiple-document-handling",
                              collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                              count, &options);
    }
    count = cups::cupsAddOption("document-format", CUPS_FORMAT_PDF, count, &options);
    // The path is encoded for the local file system, whereas queue and title go to CUPS as UTF-8.
    // The result is the job number, or 0 on failure.
    const int job = cups::cupsPrintFile2(http.get(), queue.toUtf8().constData(), pdfFile.toLocal8Bit().constData(),
                                   title.toUtf8().constData(), count, options);
    // Freed before the result is examined, so both outcomes release the options.
    cups::cupsFreeOptions(count, options);
    if (job > 0) return true;
    *error = failedText(queue, lastError());
    return false;
} catch (const CupsLoader::Missing& e) {
    *error = failedText(queue, e.text());
    return false;
}

}  // namespace CupsQueue
