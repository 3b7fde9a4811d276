#pragma once
// XlsWorkbook: an Excel 97-2003 workbook (BIFF8 in a compound document) written without Excel.

#include "spreadsheet/xls_cell_format.h"
#include "spreadsheet/xls_error.h"
#include "spreadsheet/xls_sheet.h"

#include <QStringList>
#include <memory>
#include <vector>

class BiffStream;
class QIODevice;
class QTemporaryFile;

class XlsWorkbook {
public:
    // Id of the sheet's default cell format (default font, General, no borders).
    static constexpr int kDefaultFormat = 15;

    explicit XlsWorkbook(const XlsFont& defaultFont = XlsFont());
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    const XlsFont& defaultFont() const { return fonts_.front(); }

    // Id of a cell format for the cells of any sheet; the same format gives the same id.
    int addFormat(const XlsCellFormat& format);
    const XlsCellFormat& format(int id) const;
    bool hasFormat(int id) const { return id == kDefaultFormat || (id > kDefaultFormat && id - kFirstUserXf < int(xfs_.size())); }

    // Names: 1 to 31 characters, none of : \ / ? * [ ], unique without letter case.
    XlsSheet& addSheet(const QString& name);
    int sheetCount() const { return int(sheets_.size()); }
    XlsSheet& sheet(int i) { return *sheets_.at(size_t(i)); }

    // Folder for the spool file of sealed sheets (e.g. the target's, so a large export needs no room
    // in the temporary folder); the temporary folder when unset or not writable.
    void setSpoolFolder(const QString& folder) { spoolFolder_ = folder; }

    // Height of rows without their own height, in twips.
    quint16 defaultRowTwips() const;

    // The "Workbook" stream and the whole file.
    QByteArray workbookStream() const;
    QByteArray toBytes() const;
    // Writes the file atomically: an existing file is replaced only by a complete one.
    // Throws XlsError with the reason.
    void save(const QString& path) const;

private:
    friend class XlsSheet;
    static constexpr int kFirstUserXf = 16;

    quint32 internString(const QString& s);
    QStringView string(quint32 index) const;
    // Appends bytes to the spool file of sealed sheets; returns where they start.
    qint64 spool(const QByteArray& bytes);
    // The "Workbook" stream as pieces: bytes in memory, or a range of the spool file.
    struct StreamPiece {
        QByteArray bytes;
        qint64 spoolStart = -1, spoolSize = 0;
    };
    // Lays out the stream; returns its size.
    qint64 planStream(std::vector<StreamPiece>& pieces) const;
    bool writePieces(QIODevice& out, const std::vector<StreamPiece>& pieces) const;
    int fontRecord(const XlsFont& font);
    int numberFormatId(const QString& code);
    void writeGlobals(BiffStream& out, std::vector<qsizetype>& sheetOffsets) const;
    void writeStringTable(BiffStream& out) const;

    XlsCellFormat plain_;                 // the default cell format
    std::vector<XlsFont> fonts_;          // FONT records in order; the first is the default font
    QStringList numberFormats_;           // FORMAT records, ids from 164
    std::vector<XlsCellFormat> xfs_;      // cell XFs from kFirstUserXf
    std::vector<int> xfFonts_, xfNumberFormats_;
    std::vector<std::unique_ptr<XlsSheet>> sheets_;
    // The shared strings, UTF-16 one after another in one buffer, found through an open hash table.
    std::vector<char16_t> stringChars_;
    std::vector<qint64> stringStarts_{0};  // string i is [starts[i], starts[i + 1])
    std::vector<quint32> stringSlots_;     // string index + 1; 0: empty
    std::vector<quint32> stringHashes_;    // string i's hash, compared before its characters
    quint32 stringUses_ = 0;
    std::unique_ptr<QTemporaryFile> spool_;
    QString spoolFolder_;
};
