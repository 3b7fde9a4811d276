/*
 * Builds the whole about window in its constructor: a banner with logo, title and version, the
 * vendor's details under it and an OK button at the bottom right.
 */
#include "shell/about_box.h"

#include "services/app_info.h"
#include "shell/builtin_pictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutBox::AboutBox(TDataModule2& dm, QWidget* parent) : ChildScreen(dm, parent)
{
    setObjectName("AboutBox");
    setWindowTitle(QStringLiteral("关于本软件"));

    auto* banner = new QWidget(this);
    banner->setObjectName("aboutBanner");
    banner->setAutoFillBackground(true);
    // The #aboutBanner selector limits the green background to the banner itself, so the labels
    // inside it are not styled.
    banner->setStyleSheet("#aboutBanner { background: #e8f5e1; }");
    auto* logo = new QLabel(banner);
    logo->setPixmap(BuiltinPictures::logo());
    auto* title = new QLabel(AppInfo::productTitle(), banner);
    title->setObjectName("productTitle");
    QFont f = title->font();
    f.setPixelSize(22);
    f.setBold(true);
    title->setFont(f);
    auto* version = new QLabel(AppInfo::version(), banner);
    version->setObjectName("version");
    auto* bannerText = new QVBoxLayout;
    bannerText->addWidget(title);
    bannerText->addWidget(version);
    auto* bannerLayout = new QHBoxLayout(banner);
    bannerLayout->addWidget(logo);
    bannerLayout->addLayout(bannerText, 1);

    auto* vendor = new QLabel(QStringLiteral("研发单位：%1\n联系QQ：%2\n联系电话：%3")
                                  .arg(AppInfo::vendorName(), AppInfo::vendorQq(), AppInfo::vendorPhone()),
                              this);
    vendor->setObjectName("vendor");
    // Lets the user mark and copy the contact numbers with the mouse.
    vendor->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("okButton");
    // As a window of its own the box closes itself; placed inside another widget, it closes that
    // parent.
    connect(ok, &QPushButton::clicked, this, [this] { window() == this ? close() : parentWidget()->close(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    // No margin at the left and top, so the banner reaches those edges.
    layout->setContentsMargins(0, 0, 12, 12);
    layout->addWidget(banner);
    layout->addSpacing(12);
    auto* body = new QHBoxLayout;
    body->addSpacing(24);
    body->addWidget(vendor, 1);
    // The stretch gives spare height to the vendor text, which keeps the button at the bottom.
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
}
