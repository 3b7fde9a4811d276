/*
 * Wraps one stream in an OLE compound file holding just a root entry and that stream. The whole
 * sector layout is computed from the size first, so the header can go out before the data and the
 * output is written front to back without seeking. A stream below the cutoff is divided into
 * 64-byte mini sectors with a table of their own, a larger one into 512-byte sectors. The callback
 * overload of write() does the work; the byte array overload and build() feed it.
 */
#include "spreadsheet/compound_file.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

constexpr int kSector = 512;
constexpr int kMiniSector = 64;
constexpr int kIdsPerSector = kSector / 4;
// FAT sector ids the header itself can hold: 76 + 109 * 4 is exactly 512.
constexpr int kHeaderDifat = 109;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;

// Rounds up: 512 bytes need one 512-byte sector, 513 need two, and 0 need none.
quint32 sectorsFor(qint64 bytes, int size) { return quint32((bytes + size - 1) / size); }

void put16(char* p, quint16 v) { qToLittleEndian(v, p); }
void put32(char* p, quint32 v) { qToLittleEndian(v, p); }

// A run of `count` sectors starting at `first`, chained one to the next.
void chain(std::vector<quint32>& table, quint32 first, quint32 count)
{
    for (quint32 i = 0; i < count; ++i) table[first + i] = (i + 1 < count) ? first + i + 1 : kEndOfChain;
}

QByteArray idSectors(const std::vector<quint32>& ids)
{
    QByteArray out(qsizetype(ids.size()) * 4, '\0');
    for (size_t i = 0; i < ids.size(); ++i) put32(out.data() + i * 4, ids[i]);
    return out;
}

// One 128-byte directory entry.
void directoryEntry(char* p, const QString& name, quint8 type, quint32 child, quint32 start, quint64 size)
{
    // At most 31 UTF-16 units are copied, leaving the last two of the name's 64 bytes as
    // terminator. The stored length counts that terminator in bytes, so 8 characters give 18. The
    // caller must pass zeroed memory.
    const int chars = int(qMin<qsizetype>(name.size(), 31));
    for (int i = 0; i < chars; ++i) put16(p + 2 * i, name.at(i).unicode());
    put16(p + 64, quint16((chars + 1) * 2));
    p[66] = char(type);
    p[67] = 1;  // black
    put32(p + 68, kNoStream);
    put32(p + 72, kNoStream);
    put32(p + 76, child);
    put32(p + 116, start);
    qToLittleEndian<quint64>(size, p + 120);
}

void freeEntry(char* p)
{
    // Zero would be a link to entry 0, the root, so an unused slot needs all three links set
    // explicitly.
    put32(p + 68, kNoStream);
    put32(p + 72, kNoStream);
    put32(p + 76, kNoStream);
}

}  // namespace

namespace CompoundFile {

bool write(QIODevice& out, const QString& name, const QByteArray& stream)
{
    return write(out, name, stream.size(),
                 [&stream](QIODevice& device) { return device.write(stream) == stream.size(); });
}

bool write(QIODevice& out, const QString& name, qint64 size, const std::function<bool(QIODevice&)>& writeStream)
{
    const bool mini = size < kMiniStreamCutoff;

    // Sector plan: stream (or mini stream container), mini FAT, directory, FAT, DIFAT.
    quint32 miniSectors = 0, dataSectors = 0, miniFatSectors = 0;
    // 100 bytes take two mini sectors; their 128 bytes fit one full sector, and their 8 bytes of
    // mini FAT take another.
    if (mini) {
        miniSectors = sectorsFor(size, kMiniSector);
        dataSectors = sectorsFor(qint64(miniSectors) * kMiniSector, kSector);
        miniFatSectors = sectorsFor(qint64(miniSectors) * 4, kSector);
    } else {
        dataSectors = sectorsFor(size, kSector);
    }
    const quint32 dirSectors = 1;
    quint32 fatSectors = 0, difatSectors = 0;
    // The FAT also has to describe its own sectors and the DIFAT's, so the counts are raised until
    // they agree. With 127 data sectors and the directory, 128 ids suggest one FAT sector, but
    // that makes 129, hence two; 130 still fits two and the loop ends.
    for (;;) {
        const quint32 total = dataSectors + miniFatSectors + dirSectors + fatSectors + difatSectors;
        const quint32 needFat = sectorsFor(total, kIdsPerSector);
        // The last slot of each DIFAT sector links to the next one, leaving 127 for FAT sector
        // ids.
        const quint32 needDifat = needFat > kHeaderDifat ? sectorsFor(needFat - kHeaderDifat, kIdsPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // Ids do not count the header: sector n starts 512 * (n + 1) bytes into the output, and the
    // data begins at id 0. The writes below must keep the order of these starts.
    const quint32 miniFatStart = dataSectors;
    const quint32 dirStart = miniFatStart + miniFatSectors;
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + fatSectors;

    std::vector<quint32> fat(size_t(fatSectors) * kIdsPerSector, kFree);
    chain(fat, 0, dataSectors);
    chain(fat, miniFatStart, miniFatSectors);
    chain(fat, dirStart, dirSectors);
    for (quint32 i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSector;
    for (quint32 i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifatSector;

    QByteArray header(kSector, '\0');
    char* h = header.data();
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    memcpy(h, kSignature, 8);
    put16(h + 24, 0x003E);  // minor version
    put16(h + 26, 0x0003);  // major version 3: 512-byte sectors
    put16(h + 28, 0xFFFE);  // little-endian
    put16(h + 30, 9);       // sector shift
    put16(h + 32, 6);       // mini sector shift
    put32(h + 44, fatSectors);
    put32(h + 48, dirStart);
    put32(h + 56, quint32(kMiniStreamCutoff));
    put32(h + 60, miniFatSectors ? miniFatStart : kEndOfChain);
    put32(h + 64, miniFatSectors);
    put32(h + 68, difatSectors ? difatStart : kEndOfChain);
    put32(h + 72, difatSectors);
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(h + 76 + 4 * i, quint32(i) < fatSectors ? fatStart + quint32(i) : kFree);

    QByteArray directory(kSector, '\0');
    const bool empty = size == 0;
    // Child 1 is the stream's entry, the second slot. For a mini stream the root owns the
    // container sectors, and the start 0 in the stream's own entry counts mini sectors. An empty
    // stream has no chain in either entry.
    directoryEntry(directory.data(), QStringLiteral("Root Entry"), 5, 1,
                   (mini && !empty) ? 0 : kEndOfChain, mini ? quint64(miniSectors) * kMiniSector : 0);
    directoryEntry(directory.data() + 128, name, 2, kNoStream, empty ? kEndOfChain : 0, quint64(size));
    freeEntry(directory.data() + 256);
    freeEntry(directory.data() + 384);

    auto put = [&out](const QByteArray& bytes) { return out.write(bytes) == bytes.size(); };
    auto padTo = [&out](qint64 written, qint64 total) {
        return written >= total || out.write(QByteArray(total - written, '\0')) == total - written;
    };

    if (!put(header)) return false;
    // The size is already fixed in the header and tables, so a callback that advances the device
    // by any other amount fails the write. Measuring from here lets the output start at a nonzero
    // position.
    const qint64 streamStart = out.pos();
    if (!writeStream(out) || out.pos() - streamStart != size) return false;
    if (!padTo(size, qint64(dataSectors) * kSector)) return false;
    if (miniFatSectors) {
        std::vector<quint32> miniFat(size_t(miniFatSectors) * kIdsPerSector, kFree);
        chain(miniFat, 0, miniSectors);
        if (!put(idSectors(miniFat))) return false;
    }
    if (!put(directory) || !put(idSectors(fat))) return false;
    if (difatSectors) {
        std::vector<quint32> difat(size_t(difatSectors) * kIdsPerSector, kFree);
        // The header already lists the first 109 FAT sectors. With 240 of them, the first DIFAT
        // sector takes indexes 109 to 235 and the second 236 to 239, its remaining id slots
        // staying free.
        quint32 next = kHeaderDifat;
        for (quint32 s = 0; s < difatSectors; ++s) {
            const size_t base = size_t(s) * kIdsPerSector;
            for (int i = 0; i < kIdsPerSector - 1 && next < fatSectors; ++i) difat[base + i] = fatStart + next++;
            difat[base + kIdsPerSector - 1] = (s + 1 < difatSectors) ? difatStart + s + 1 : kEndOfChain;
        }
        if (!put(idSectors(difat))) return false;
    }
    return true;
}

QByteArray build(const QString& name, const QByteArray& stream)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer, name, stream);
    return bytes;
}

}  // namespace CompoundFile
