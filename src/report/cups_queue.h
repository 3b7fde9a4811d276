#pragma once
// CupsQueue: a print queue of the CUPS server, sent a finished PDF file as one job (libcups).

#include <QString>

namespace CupsQueue {

// Whether the server has the queue and it takes PDF documents.
bool takesPdf(const QString& queue);
// Sends the PDF file as one job of the given copies; false with a Chinese text in *error.
bool submit(const QString& queue, const QString& pdfFile, const QString& title, int copies, bool collate,
            QString* error);

}  // namespace CupsQueue
