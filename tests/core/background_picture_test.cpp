// BackgroundPicture::read: a picture read by its suffix with only that image plugin loaded, and by its
// content when the suffix is wrong.
#include "services/background_picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool mapped(const QByteArray& library)
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

TEST(BackgroundPictureTest, ReadByItsSuffixOrByItsContent)
{
    // The picture shipped beside the program: only the JPEG plugin for it (the login dialog's at every start).
    const QString shipped = QFileInfo(QStringLiteral(QINGHE_EXECUTABLE)).dir().filePath("image.jpg");
    ASSERT_FALSE(mapped("libqgif.so") || mapped("libqico.so"));
    EXPECT_FALSE(BackgroundPicture::read(shipped).isNull());
    EXPECT_TRUE(mapped("libqjpeg.so"));
    EXPECT_FALSE(mapped("libqgif.so") || mapped("libqico.so"));

    QTemporaryDir dir;
    QImage blue(8, 6, QImage::Format_RGB32);
    blue.fill(Qt::blue);

    ASSERT_TRUE(blue.save(dir.filePath("png.jpg"), "PNG"));
    ASSERT_TRUE(blue.save(dir.filePath("jpeg.png"), "JPEG"));
    ASSERT_TRUE(blue.save(dir.filePath("bg.png"), "PNG"));
    QFile junk(dir.filePath("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no picture");
    junk.close();
    const struct {
        const char* file;
        QSize size;  // of the image read
    } cases[] = {{"bg.png", {8, 6}}, {"png.jpg", {8, 6}}, {"jpeg.png", {8, 6}}, {"junk.jpg", {0, 0}}, {"missing.jpg", {0, 0}}};  // a null image
    for (const auto& c : cases) EXPECT_EQ(BackgroundPicture::read(dir.filePath(c.file)).size(), c.size) << c.file;
}
