#include "jet/libmdb_loader.h"

#include "jet/jet_source.h"

#include <dlfcn.h>

namespace {

void* library = nullptr;

}  // namespace

void LibmdbLoader::load()
{
    if (library) return;
    library = dlopen("libmdb.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw JetError(QStringLiteral("无法读取Access数据库：找不到 Access 读取库 libmdb.so.3（Debian 软件包 libmdb3）"),
                       QString::fromLocal8Bit(dlerror()));
}

bool LibmdbLoader::isLoaded() { return library != nullptr; }

void* LibmdbLoader::symbol(const char* name)
{
    load();
    void* f = dlsym(library, name);
    if (!f) throw JetError(QStringLiteral("Access 读取库 libmdb.so.3 缺少函数 %1").arg(QLatin1String(name)));
    return f;
}
