#include "report/libqrencode_loader.h"

#include <dlfcn.h>

namespace {

void* library = nullptr;
const char* fileName = "libqrencode.so.4";

}  // namespace

void LibqrencodeLoader::load()
{
    if (library) return;
    library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) throw Missing(QStringLiteral("找不到二维码库 libqrencode.so.4（Debian 软件包 libqrencode4）"));
}

bool LibqrencodeLoader::isLoaded() { return library != nullptr; }

void* LibqrencodeLoader::symbol(const char* name)
{
    load();
    void* f = dlsym(library, name);
    if (!f) throw Missing(QStringLiteral("二维码库 libqrencode.so.4 缺少函数 %1").arg(QLatin1String(name)));
    return f;
}

void LibqrencodeLoader::useFile(const char* file)
{
    if (!library) fileName = file;
}
