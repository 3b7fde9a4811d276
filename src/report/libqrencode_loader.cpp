#include "report/libqrencode_loader.h"

namespace {

SharedLibrary& library()
{
    static SharedLibrary l("libqrencode.so.4", QStringLiteral("找不到二维码库 libqrencode.so.4（Debian 软件包 libqrencode4）"),
                           QStringLiteral("二维码库 libqrencode.so.4 缺少函数 %1"));
    return l;
}

}  // namespace

void LibqrencodeLoader::load() { library().load(); }
bool LibqrencodeLoader::isLoaded() { return library().isLoaded(); }
void* LibqrencodeLoader::symbol(const char* name) { return library().symbol(name); }
void LibqrencodeLoader::useFile(const char* file) { library().useFile(file); }
