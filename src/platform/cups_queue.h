#pragma once
// CupsQueue: print queues of the CUPS server that take a receipt printer's bytes as they are.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace CupsQueue {

// The port text that names a queue in Default.ini [xsd] lpt: "cups:" followed by the queue name.
inline const QString kPrefix = QStringLiteral("cups:");
bool isQueuePort(const QString& port);
QString queueOf(const QString& port);
QString portOf(const QString& queue);

struct Queues {
    QStringList raw;        // queues that pass a job's bytes to the printer unchanged
    bool hasDefault = false;  // the server (or the user's lpoptions) names a default printer
};
// Asks the server named by the environment (CUPS_SERVER, client.conf, else the local one); no
// server gives no queues. Never waits for printers announced on the network.
Queues find();

// Sends the bytes as one raw job titled `title`. On failure *error holds the server's reason.
bool send(const QString& queue, const QByteArray& bytes, const QString& title, QString* error);

// Whether the server has the queue and it takes PDF documents (false when no server answers).
bool takesPdf(const QString& queue);
// Sends a PDF file as one job of `copies` copies. On failure *error holds the server's reason.
bool sendPdf(const QString& queue, const QString& pdfFile, const QString& title, int copies, bool collate,
             QString* error);

}  // namespace CupsQueue
