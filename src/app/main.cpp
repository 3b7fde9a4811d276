#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel l(QStringLiteral("青禾影楼收费管理系统"));
    l.show();
    return app.exec();
}
