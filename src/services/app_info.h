#pragma once
// AppInfo: product title, version and the vendor's details shown in captions, credits and the About box.

#include <QString>

namespace AppInfo {
QString productTitle();  // "青禾照相馆管理系统(普及版)"
QString version();       // "v24.1118"
// Set per build (CMake cache QINGHE_VENDOR_NAME, QINGHE_VENDOR_QQ, QINGHE_VENDOR_PHONE).
QString vendorName();
QString vendorQq();
QString vendorPhone();
}
