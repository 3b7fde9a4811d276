/*
 * Keeps the one handle to the QR library in a function-local static, built at the first call.
 */
#include "report/libqrencode_loader.h"

SharedLibrary& LibqrencodeLoader::library()
{
    static SharedLibrary l("libqrencode.so.4", QStringLiteral("找不到二维码库 libqrencode.so.4（Debian 软件包 libqrencode4）"),
                           QStringLiteral("二维码库 libqrencode.so.4 缺少函数 %1"));
    return l;
}
