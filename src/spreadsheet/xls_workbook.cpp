/*
 * Collects formats, strings and sheets, then lays them out as a BIFF8 stream inside a compound
 * document. addFormat, internString and addSheet hand out ids and references first, and row bytes
 * may go to one shared spool file. For output, planStream writes the globals, places the sheets
 * behind them and patches their offsets back, and writePieces copies the resulting pieces in
 * order. workbookStream collects them in memory, while save streams them into a QSaveFile. Format
 * ids and string indices are positions in the written tables, so entries are only ever appended.
 */
#include "spreadsheet/xls_workbook.h"

#include "db/system_reason.h"
#include "spreadsheet/biff_stream.h"
#include "spreadsheet/compound_file.h"

#include <QDir>
#include <QFileInfo>
#include <QBuffer>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>

namespace {

constexpr quint16 kRecCodePage = 0x0042, kRecWindow1 = 0x003D,
                  kRecDate1904 = 0x0022, kRecFont = 0x0031, kRecFormat = 0x041E, kRecXf = 0x00E0,
                  kRecStyle = 0x0293, kRecBoundSheet = 0x0085, kRecSst = 0x00FC, kRecContinue = 0x003C,
                  kRecExtSst = 0x00FF;
// Lower ids belong to Excel's built-in formats, of which only 0 (General) is used here. The first
// custom code gets 164, the second 165.
constexpr int kFirstCustomFormat = 164;
// The 16 fixed XFs count too, so addFormat gives out ids 16 to 3999, at most 3984 formats.
constexpr int kMaxXfs = 4000;
// Style XFs take indices 0 to 14, the default cell format 15 and added formats 16 onwards. This
// must agree with kDefaultFormat and kFirstUserXf, or cells would point at the wrong XF.
constexpr int kStyleXfs = 15;
constexpr quint8 kAutoColor = 0x40;

// Font records 0-3 are the built-in ones; index 4 is never used, so record 4 has index 5.
int fontIndex(int record) { return record < 4 ? record : record + 1; }

// Tests UTF-16 units, so either half of a surrogate pair also counts, being above 0x2E80.
bool hasCjk(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x2E80) return true;
    return false;
}

// `font` must be a FONT index from fontIndex, not a position in fonts_; the two differ from the
// fifth record on.
void writeXf(BiffStream& out, int font, int numberFormat, bool style, quint8 alignment, quint8 used, bool border)
{
    out.begin(kRecXf);
    out.u16(quint16(font));
    out.u16(quint16(numberFormat));
    out.u16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent (0xFFF), a cell has style 0
    out.u8(alignment);
    out.u8(0);     // rotation
    out.u8(0);     // indent, shrink, reading order
    out.u8(used);  // attribute groups this XF sets
    if (border) {
        // Each border colour is a 7-bit field: left and right sit at bits 16 and 23 here, giving
        // 0x20401111, and top and bottom at bits 0 and 7 of the next word, giving 0x2040.
        out.u32(0x1111u | (quint32(kAutoColor) << 16) | (quint32(kAutoColor) << 23));  // thin left/right/top/bottom
        out.u32(quint32(kAutoColor) | (quint32(kAutoColor) << 7));
    } else {
        out.u32(0);
        out.u32(0);
    }
    out.u16(quint16(kAutoColor | (quint16(kAutoColor + 1) << 7)));  // no pattern, automatic colours
    out.end();
}

// Why a file cannot be created, in words a user can act on; the system's text otherwise.
QString openFailure(const QString& path, const QString& systemText)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    // The order of the tests matters: a folder at the target path would pass the other two, and a
    // missing parent folder would be reported as lacking permission.
    if (target.isDir()) return QStringLiteral("已有同名的文件夹");
    if (!folder.isDir())
        return QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isWritable()) return QStringLiteral("没有在这个文件夹中写文件的权限");
    (void)systemText;  // Qt's words are English ("Unknown error"); the system's reason instead
    return SystemReason::whyWriteFailed(path);
}

// Why writing `file` (at `path`, or a temporary file beside it) failed, in Chinese.
QString writeFailure(const QFileDevice& file, const QString& path)
{
    // Qt reports a full disk as ResourceError, so that case is passed on as ENOSPC; 0 gives no
    // hint.
    return SystemReason::whyWriteFailed(path, file.error() == QFileDevice::ResourceError ? ENOSPC : 0);
}

}  // namespace

// Repairs an unusable default font instead of throwing as fontRecord does: a bad name becomes that
// of XlsFont(), and 500 points become 409. plain_ takes the repaired font, so it equals
// defaultFont().
XlsWorkbook::XlsWorkbook(const XlsFont& defaultFont)
{
    XlsFont font = defaultFont;
    if (font.name.isEmpty() || font.name.size() > 31) font.name = XlsFont().name;
    font.points = qBound(1.0, font.points, 409.0);
    // Records 0 to 3 are all the default font, which is why fontRecord searches from 4.
    fonts_.assign(4, font);
    plain_.font = font;
}

// Defined here because the header only forward-declares QTemporaryFile, and unique_ptr needs the
// complete type to delete it.
XlsWorkbook::~XlsWorkbook() = default;

// Returns the position in fonts_, reusing an equal font. The negated range test also rejects a NaN
// size.
int XlsWorkbook::fontRecord(const XlsFont& font)
{
    if (font.name.isEmpty() || font.name.size() > 31)
        throw XlsError(QStringLiteral("字体名称“%1”无效。").arg(font.name));
    if (!(font.points >= 1 && font.points <= 409))
        throw XlsError(QStringLiteral("字号%1无效，应在1到409之间。").arg(font.points));
    if (font == fonts_.front()) return 0;
    for (size_t i = 4; i < fonts_.size(); ++i)
        if (fonts_[i] == font) return int(i);
    fonts_.push_back(font);
    return int(fonts_.size()) - 1;
}

// General in any letter case is 0, but other codes are compared exactly, so two spellings that
// differ in case get separate records.
int XlsWorkbook::numberFormatId(const QString& code)
{
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return 0;
    if (code.size() > 255) throw XlsError(QStringLiteral("数字格式“%1”太长。").arg(code.left(20)));
    qsizetype i = numberFormats_.indexOf(code);
    if (i < 0) {
        numberFormats_ << code;
        i = numberFormats_.size() - 1;
    }
    return kFirstCustomFormat + int(i);
}

// Looks for an equal format first, so repeated calls add nothing. The font and number format are
// resolved before the three push_backs because they can throw, and xfs_, xfFonts_ and
// xfNumberFormats_ must stay the same length.
int XlsWorkbook::addFormat(const XlsCellFormat& f)
{
    for (size_t i = 0; i < xfs_.size(); ++i)
        if (xfs_[i] == f) return kFirstUserXf + int(i);
    if (f == format(kDefaultFormat)) return kDefaultFormat;
    if (int(xfs_.size()) + kFirstUserXf >= kMaxXfs) throw XlsError(QStringLiteral("单元格格式太多。"));
    const int font = fontRecord(f.font);
    const int numberFormat = numberFormatId(f.numberFormat);
    xfs_.push_back(f);
    xfFonts_.push_back(font);
    xfNumberFormats_.push_back(numberFormat);
    return kFirstUserXf + int(xfs_.size()) - 1;
}

// Id 16 is xfs_[0]; ids outside the added range give the default format. The reference may dangle
// after the next addFormat, which can move the vector.
const XlsCellFormat& XlsWorkbook::format(int id) const
{
    if (id > kDefaultFormat && id - kFirstUserXf < int(xfs_.size())) return xfs_[size_t(id - kFirstUserXf)];
    return plain_;
}

// Length is counted in UTF-16 units. The returned reference survives later addSheet calls, since
// the vector holds pointers and the sheets themselves do not move.
XlsSheet& XlsWorkbook::addSheet(const QString& name)
{
    static const QString kForbidden = QStringLiteral(":\\/?*[]");
    bool bad = name.isEmpty() || name.size() > 31 || name.startsWith('\'') || name.endsWith('\'');
    for (QChar c : name) bad = bad || kForbidden.contains(c) || c.unicode() < 0x20;
    if (bad) throw XlsError(QStringLiteral("工作表名称“%1”无效。").arg(name));
    for (const auto& s : sheets_)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            throw XlsError(QStringLiteral("工作表名称“%1”重复。").arg(name));
    sheets_.push_back(std::unique_ptr<XlsSheet>(new XlsSheet(*this, name)));
    return *sheets_.back();
}

// Returns the index of an equal stored string or appends a new one. Every call counts as a use:
// "A", "B", "A" gives indices 0, 1, 0 with three uses and two strings, and the string table
// records both totals.
quint32 XlsWorkbook::internString(const QString& s)
{
    ++stringUses_;
    const quint32 count = quint32(stringStarts_.size() - 1);
    // With 1024 slots the table grows when the 513th string could arrive. An empty slot therefore
    // always remains, which is what ends the probing loops. Sizes stay powers of two so that the
    // mask works as a modulus.
    if (stringSlots_.size() < 2 * size_t(count) + 2) {
        // Grow the table to keep it at most half full.
        std::vector<quint32> table(qMax<size_t>(1024, stringSlots_.size() * 2), 0);
        const size_t mask = table.size() - 1;
        for (quint32 i = 0; i < count; ++i) {
            size_t at = stringHashes_[i] & mask;
            while (table[at]) at = (at + 1) & mask;
            table[at] = i + 1;
        }
        stringSlots_.swap(table);
    }
    const size_t mask = stringSlots_.size() - 1;
    // The hash only steers the search; indices follow first appearance, so a hash seed that
    // differs between runs does not change the file.
    const quint32 hash = quint32(qHash(QStringView(s)));
    size_t at = hash & mask;
    for (; stringSlots_[at]; at = (at + 1) & mask) {
        const quint32 i = stringSlots_[at] - 1;
        if (stringHashes_[i] == hash && string(i) == QStringView(s)) return i;
    }
    stringChars_.insert(stringChars_.end(), s.utf16(), s.utf16() + s.size());
    stringStarts_.push_back(qint64(stringChars_.size()));
    stringHashes_.push_back(hash);
    stringSlots_[at] = count + 1;
    return count;
}

// The view points into stringChars_ and may dangle once internString appends another string.
QStringView XlsWorkbook::string(quint32 index) const
{
    const qint64 from = stringStarts_[index];
    return QStringView(stringChars_.data() + from, stringStarts_[index + 1] - from);
}

// The file is created on first use, so a spool folder set later has no effect. If that folder
// cannot be used, the system's temporary folder is tried before giving up.
qint64 XlsWorkbook::spool(const QByteArray& bytes)
{
    if (!spool_ && !spoolFolder_.isEmpty()) {
        spool_ = std::make_unique<QTemporaryFile>(QDir(spoolFolder_).filePath(QStringLiteral(".xls-spool-XXXXXX")));
        if (!spool_->open()) spool_.reset();
    }
    if (!spool_) {
        spool_ = std::make_unique<QTemporaryFile>();
        if (!spool_->open()) {
            const QString reason = SystemReason::whyWriteFailed(spool_->fileTemplate());
            spool_.reset();
            throw XlsError(QStringLiteral("无法创建临时文件：%1").arg(reason));
        }
    }
    // Writing must seek to the end, because writePieces leaves the position wherever its last read
    // stopped.
    const qint64 start = spool_->size();
    if (!spool_->seek(start) || spool_->write(bytes) != bytes.size())
        throw XlsError(QStringLiteral("写入临时文件失败：%1").arg(writeFailure(*spool_, spool_->fileName())));
    return start;
}

// A 12 point font gives 285 twips; 10 points give 237.5, rounded to 238.
quint16 XlsWorkbook::defaultRowTwips() const { return quint16(std::lround(defaultFont().points * 23.75)); }

// Writes the strings in index order, split over CONTINUE records, then an index of where each
// bucket of strings starts.
void XlsWorkbook::writeStringTable(BiffStream& out) const
{
    const int count = int(stringStarts_.size() - 1);
    // Keeps the index to at most 128 buckets: 1000 strings go 8 to a bucket in 125 buckets, 10000
    // go 79 to a bucket in 127.
    const int perBucket = qMax(8, (count + 127) / 128);
    std::vector<std::pair<qsizetype, quint16>> buckets;
    // Room for the whole table at once (a long table would otherwise be copied as it doubles): each
    // string's header and characters, each record's header and what a record end may leave unused.
    qsizetype bytes = 12 + 6 + 8 * (qsizetype(count) / perBucket + 1);
    for (int i = 0; i < count; ++i) {
        const QStringView s = string(quint32(i));
        bytes += 3 + s.size() * (BiffStream::fitsLatin1(s) ? 1 : 2);
    }
    out.reserve(out.size() + bytes + (bytes / BiffStream::kMaxBody + 1) * 16);

    qsizetype recordStart = out.pos();
    out.begin(kRecSst);
    out.u32(stringUses_);
    out.u32(quint32(count));
    auto nextRecord = [&]() {
        out.end();
        recordStart = out.pos();
        out.begin(kRecContinue);
    };
    for (int i = 0; i < count; ++i) {
        const QStringView s = string(quint32(i));
        const bool wide = !BiffStream::fitsLatin1(s);
        const int charBytes = wide ? 2 : 1;
        // The 3-byte header and the first character (both halves of a surrogate pair) stay together.
        const int first = s.isEmpty() ? 0 : (s.at(0).isHighSurrogate() ? 2 : 1) * charBytes;
        if (BiffStream::kMaxBody - out.bodySize() < 3 + first) nextRecord();
        // Taken after a possible record change, so both values describe where the string really
        // starts. The second is relative to the current record, its header included.
        if (i % perBucket == 0) buckets.emplace_back(out.pos(), quint16(out.pos() - recordStart));
        out.u16(quint16(s.size()));
        out.u8(wide ? 1 : 0);
        qsizetype done = 0;
        while (done < s.size()) {
            const qsizetype left = s.size() - done;
            // For wide text an odd last byte stays unused: 5 free bytes hold 2 characters, or just
            // 1 if the second opens a surrogate pair.
            qsizetype n = qMin<qsizetype>((BiffStream::kMaxBody - out.bodySize()) / charBytes, left);
            // Never part a surrogate pair between two records.
            if (n > 0 && n < left && s.at(done + n - 1).isHighSurrogate()) --n;
            if (n == 0) {
                nextRecord();
                out.u8(wide ? 1 : 0);  // a continued string repeats its flags
                continue;
            }
            out.chars(s, done, n, wide);
            done += n;
        }
    }
    out.end();

    out.begin(kRecExtSst);
    out.u16(quint16(perBucket));
    for (const auto& [pos, offset] : buckets) {
        out.u32(quint32(pos));
        out.u16(offset);
        out.u16(0);
    }
    out.end();
}

// Writes the workbook-wide records in the order that gives fonts, formats and XFs their indices.
// Adds one entry to sheetOffsets per sheet, in sheet order, for planStream to patch.
void XlsWorkbook::writeGlobals(BiffStream& out, std::vector<qsizetype>& sheetOffsets) const
{
    out.bof(0x0005);

    out.begin(kRecCodePage);
    out.u16(1200);  // UTF-16
    out.end();

    out.begin(kRecWindow1);
    out.u16(0);
    out.u16(0);
    out.u16(0x4000);
    out.u16(0x2000);
    out.u16(0x0038);  // scroll bars and sheet tabs shown
    out.u16(0);       // active sheet
    out.u16(0);       // first tab shown
    out.u16(1);       // selected tabs
    out.u16(600);     // tab bar width
    out.end();

    out.begin(kRecDate1904);
    out.u16(0);
    out.end();

    for (const XlsFont& f : fonts_) {
        out.begin(kRecFont);
        // Font height is in twentieths of a point, so 10.5 points become 210.
        out.u16(quint16(std::lround(f.points * 20)));
        out.u16(f.italic ? 0x0002 : 0);
        out.u16(0x7FFF);  // automatic colour
        out.u16(f.bold ? 700 : 400);
        out.u16(0);
        out.u8(0);
        out.u8(0);
        out.u8(hasCjk(f.name) ? 134 : 0);  // GB2312 character set for Chinese font names
        out.u8(0);
        out.shortString(f.name);
        out.end();
    }

    for (qsizetype i = 0; i < numberFormats_.size(); ++i) {
        out.begin(kRecFormat);
        out.u16(quint16(kFirstCustomFormat + i));
        out.string(numberFormats_.at(i));
        out.end();
    }

    constexpr quint8 kBottom = quint8(XlsVAlign::Bottom) << 4;
    for (int i = 0; i < kStyleXfs; ++i) writeXf(out, 0, 0, true, kBottom, i == 0 ? 0x00 : 0xF4, false);
    writeXf(out, 0, 0, false, kBottom, 0x00, false);  // default cell format
    for (size_t i = 0; i < xfs_.size(); ++i) {
        const XlsCellFormat& f = xfs_[i];
        const quint8 alignment = quint8(quint8(f.hAlign) | (f.wrap ? 0x08 : 0) | (quint8(f.vAlign) << 4));
        writeXf(out, fontIndex(xfFonts_[i]), xfNumberFormats_[i], false, alignment, 0xFC, f.thinBorder);
    }

    out.begin(kRecStyle);
    out.u16(0x8000);  // built-in style on XF 0
    out.u8(0);        // "Normal"
    out.u8(0xFF);
    out.end();

    for (const auto& s : sheets_) {
        out.begin(kRecBoundSheet);
        // Remembers where the sheet's stream offset belongs; the zero written next holds its place
        // until the offset is known.
        sheetOffsets.push_back(out.pos());
        out.u32(0);
        out.u8(0);  // visible
        out.u8(0);  // worksheet
        out.shortString(s->name());
        out.end();
    }

    writeStringTable(out);

    out.eof();
}

// Lays out globals first, then head, row blocks and tail of each sheet. With globals of 2000 bytes
// and a first sheet of 300 + 5000 + 100, the second sheet starts at 7400. Spooled rows are only
// referenced, so they need not fit in memory.
qint64 XlsWorkbook::planStream(std::vector<StreamPiece>& pieces) const
{
    BiffStream globals;
    std::vector<qsizetype> sheetOffsets;
    writeGlobals(globals, sheetOffsets);
    // The globals' length is already final, because patching replaces placeholders of the same
    // size.
    qint64 offset = globals.pos();
    pieces.emplace_back();  // the globals, once the sheets' offsets are in
    const quint16 rowTwips = defaultRowTwips();
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const XlsSheet& sheet = *sheets_[i];
        globals.patch32(sheetOffsets[i], quint32(offset));
        XlsSheet::RowBlocks scratch;
        // Rows come back either as a range of the spool file or, with a negative spoolStart, in
        // scratch, whose bytes are then moved into the piece.
        const XlsSheet::RowBlocks& blocks = sheet.rowBlocks(scratch, rowTwips);
        // Starting the stream at `offset` makes its pos() count from the start of the whole
        // workbook stream.
        BiffStream head(offset);
        sheet.writeHead(head, blocks, rowTwips);
        offset = head.pos() + blocks.size;
        pieces.push_back({head.take()});
        if (blocks.spoolStart >= 0) pieces.push_back({QByteArray(), blocks.spoolStart, blocks.size});
        else pieces.push_back({std::move(scratch.bytes)});
        BiffStream tail(offset);
        sheet.writeTail(tail, i == 0);
        offset = tail.pos();
        pieces.push_back({tail.take()});
    }
    pieces.front().bytes = globals.take();
    return offset;
}

// Copies the pieces in order and returns false on the first failed seek, read or write, leaving
// the caller to find the reason.
bool XlsWorkbook::writePieces(QIODevice& out, const std::vector<StreamPiece>& pieces) const
{
    for (const StreamPiece& piece : pieces) {
        if (piece.spoolStart < 0) {
            if (out.write(piece.bytes) != piece.bytes.size()) return false;
            continue;
        }
        if (!spool_ || !spool_->seek(piece.spoolStart)) return false;
        constexpr qint64 kChunk = 1 << 20;
        for (qint64 left = piece.spoolSize; left > 0;) {
            const QByteArray chunk = spool_->read(qMin(kChunk, left));
            // An empty read before the range is done counts as failure, which also keeps the loop
            // from running forever. A short read is fine, as `left` drops by what was really read.
            if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
            left -= chunk.size();
        }
    }
    return true;
}

QByteArray XlsWorkbook::workbookStream() const
{
    std::vector<StreamPiece> pieces;
    const qint64 size = planStream(pieces);
    QByteArray bytes;
    bytes.reserve(size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The target is a memory buffer, so a failure is put down to reading the spool file.
    if (!writePieces(buffer, pieces)) throw XlsError(QStringLiteral("读取临时文件失败：%1").arg(SystemReason::of(EIO)));
    return bytes;
}

QByteArray XlsWorkbook::toBytes() const
{
    return CompoundFile::build(QStringLiteral("Workbook"), workbookStream());
}

void XlsWorkbook::save(const QString& path) const
{
    if (sheets_.empty()) throw XlsError(QStringLiteral("工作簿中没有工作表。"));
    std::vector<StreamPiece> pieces;
    // Planning comes before the file is opened, so an exception here leaves the disk untouched,
    // and the compound file writer gets the stream size in advance.
    const qint64 size = planStream(pieces);
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw XlsError(QStringLiteral("无法创建文件“%1”：%2").arg(shown, openFailure(path, file.errorString())));
    const bool written = CompoundFile::write(file, QStringLiteral("Workbook"), size,
                                             [&](QIODevice& out) { return writePieces(out, pieces); });
    if (!written) {
        // With no error on the target and a spool file in use, the spool is taken as the cause.
        // The reason is read before cancelWriting, which sets an error of its own.
        const QString reason = file.error() != QFileDevice::NoError || !spool_ ? writeFailure(file, path)
                                                                             : writeFailure(*spool_, spool_->fileName());
        file.cancelWriting();
        throw XlsError(QStringLiteral("写入文件“%1”失败：%2").arg(shown, reason));
    }
    if (!file.commit())
        throw XlsError(QStringLiteral("保存文件“%1”失败：%2").arg(shown, writeFailure(file, path)));
}
