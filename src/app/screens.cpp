// Registrations of the screens with the main window; each new screen adds its line here.
#include "app/screens.h"

#include "core/about_box.h"
#include "core/main_window.h"
#include "core/password_change_dialog.h"

void registerScreens(TForm1& main)
{
    // Child screens: main.registerScreen(entry, factory) — one instance, created on the first request.
    // Anything else: main.registerAction(entry, action). Entries without either say "尚未提供".
    main.registerScreen(QStringLiteral("关于"), [](TDataModule2& dm, TForm1&) { return new AboutBox(dm); });

    main.registerAction(QStringLiteral("密码设置"), [&main] {
        QWidget* w = main.keptWindow(QStringLiteral("密码设置"), [&main] { return new Tggmm(main.dm(), &main); });
        w->show();
        w->raise();
        w->activateWindow();
    });
}

void createLongLivedWindows(TForm1& main)
{
    // In this order, each hidden, through main.keptWindow(key, create): 商品选择, 打印格式设置,
    // 数据分析工具, 初始化, 账套升级, 客户选择, 生日提醒, 项目选择.
    (void)main;
}
