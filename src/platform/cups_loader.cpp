#include "platform/cups_loader.h"

#include <dlfcn.h>

namespace {

void* library = nullptr;
const char* fileName = "libcups.so.2";

}  // namespace

void CupsLoader::load()
{
    if (library) return;
    library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) throw Missing(QStringLiteral("找不到 CUPS 客户端库 libcups.so.2（Debian 软件包 libcups2）"));
}

bool CupsLoader::isLoaded() { return library != nullptr; }

void* CupsLoader::symbol(const char* name)
{
    load();
    void* f = dlsym(library, name);
    if (!f) throw Missing(QStringLiteral("CUPS 客户端库 libcups.so.2 缺少函数 %1").arg(QLatin1String(name)));
    return f;
}

void CupsLoader::useFile(const char* file)
{
    if (!library) fileName = file;
}
