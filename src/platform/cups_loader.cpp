/*
 * Holds the one shared handle, created on first use, for looking up libcups functions.
 */
#include "platform/cups_loader.h"

SharedLibrary& CupsLoader::library()
{
    static SharedLibrary l("libcups.so.2", QStringLiteral("找不到 CUPS 客户端库 libcups.so.2（Debian 软件包 libcups2）"),
                           QStringLiteral("CUPS 客户端库 libcups.so.2 缺少函数 %1"));
    return l;
}
