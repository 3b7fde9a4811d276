// qinghe_pictures FOLDER: draws the pictures shipped in the program folder (image.jpg, the default
// background), run when the program is built.
#include "services/background_picture.h"
#include "shell/builtin_pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageWriter>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qinghe_pictures FOLDER\n");
        return 2;
    }
    const QString file = QDir(QString::fromLocal8Bit(argv[1])).filePath(BackgroundPicture::defaultName());
    QImageWriter writer(file, "jpeg");
    writer.setQuality(88);
    if (!writer.write(BuiltinPictures::background())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
