#include "app/application.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(ApplicationIcon, HasItsPicturesAtEveryMenuAndWindowSize) {
    const QIcon icon = ApplicationIcon();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage picture = icon.pixmap(size, size).toImage();
        ASSERT_EQ(picture.size(), QSize(size, size));
        // Drawn, not blank: the middle of the icon is opaque.
        EXPECT_GT(qAlpha(picture.pixel(size / 2, size / 2)), 200);
    }
}

} // namespace
} // namespace tf
