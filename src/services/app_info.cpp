/*
 * Supplies the fixed product title and version, and vendor details decoded as UTF-8 from macros
 * set at build time.
 */
#include "services/app_info.h"

namespace AppInfo {
QString productTitle() { return QStringLiteral("青禾照相馆管理系统(普及版)"); }
QString version() { return QStringLiteral("v24.1118"); }
QString vendorName() { return QString::fromUtf8(QINGHE_VENDOR_NAME); }
QString vendorQq() { return QString::fromUtf8(QINGHE_VENDOR_QQ); }
QString vendorPhone() { return QString::fromUtf8(QINGHE_VENDOR_PHONE); }
}
