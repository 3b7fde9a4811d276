/*
 * Reads the first 32 bytes of a file and tells its kind from four signature bytes, a 15-character
 * name and, for Jet, a version byte.
 */
#include "jet/jet_file.h"

#include <QFile>

namespace JetFile {

Kind detect(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Kind::None;
    const QByteArray head = f.read(0x20);
    // The version byte is at offset 0x14, so 21 bytes are needed before at() may read it.
    if (head.size() < 0x15) return Kind::None;
    if (head.mid(0, 4) != QByteArray("\x00\x01\x00\x00", 4)) return Kind::None;
    const QByteArray magic = head.mid(4, 15);
    const unsigned char version = static_cast<unsigned char>(head.at(0x14));
    if (magic == "Standard Jet DB") return version == 0 ? Kind::Jet3 : Kind::Jet4;
    if (magic == "Standard ACE DB") return Kind::Ace;
    return Kind::None;
}

int pageSize(Kind kind) { return kind == Kind::Jet3 ? 2048 : 4096; }

}  // namespace JetFile
