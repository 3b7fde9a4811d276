/*
 * Opens libmdb through one SharedLibrary shared by the whole process and turns its Missing
 * exception into JetError, so the reader has a single error type to handle. Loading and symbol
 * lookup can throw this way; isLoaded only asks and opens nothing itself.
 */
#include "jet/libmdb_loader.h"

#include "db/shared_library.h"
#include "jet/jet_source.h"

namespace {

SharedLibrary& library()
{
    // Built at the first call and kept until the process ends; C++ makes this initialisation
    // thread-safe.
    static SharedLibrary l("libmdb.so.3",
                           QStringLiteral("无法读取Access数据库：找不到 Access 读取库 libmdb.so.3（Debian 软件包 libmdb3）"),
                           QStringLiteral("Access 读取库 libmdb.so.3 缺少函数 %1"));
    return l;
}

// The reader's callers expect its own error.
template <class F> auto asJetError(F f)
{
    try {
        return f();
    } catch (const SharedLibrary::Missing& e) {
        throw JetError(e.text(), e.detail());
    }
}

}  // namespace

void LibmdbLoader::load() { asJetError([] { library().load(); }); }
bool LibmdbLoader::isLoaded() { return library().isLoaded(); }
void* LibmdbLoader::symbol(const char* name) { return asJetError([name] { return library().symbol(name); }); }
