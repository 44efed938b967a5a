// The pictures of the tree and the list: every key gets one, on a desktop without an icon theme
// too, and a key once stored keeps its picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyle>

#include "browser/ui/IconCache.h"

namespace tsm::browser {
namespace {

QImage picture(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

TEST(IconCache, EveryKeyIsDrawnAndTypesWithoutAThemePictureGetOneOfTheirOwn) {
    const QString theme = QIcon::themeName();
    QIcon::setThemeName("no-such-theme");
    IconCache icons(QApplication::style());
    icons.addStandardIcons();
    for (const char* key : {"folder", "efolder", "default", "desktop"}) {
        ASSERT_TRUE(icons.has(key)) << key;
        EXPECT_FALSE(icons.icon(key).isNull()) << key;
    }
    ASSERT_TRUE(icons.add("mp3", {{"audio-mpeg", "audio-x-generic"}, {}}));
    ASSERT_TRUE(icons.add("txt", {{"text-plain"}, {}}));
    EXPECT_FALSE(icons.add("mp3", {{"text-plain"}, {}}));  // stored already: kept
    EXPECT_FALSE(icons.icon("mp3").isNull());
    EXPECT_NE(picture(icons.icon("mp3")), picture(icons.icon("txt")));
    EXPECT_NE(picture(icons.icon("mp3")), picture(icons.icon("default")));
    // A key never stored draws as a file; drive keys as drives.
    EXPECT_EQ(picture(icons.icon("never")), picture(icons.icon("default")));
    EXPECT_TRUE(icons.add("cdrom", {{"media-optical"}, {}}));
    EXPECT_FALSE(icons.icon("cdrom").isNull());
    QIcon::setThemeName(theme);
}

}  // namespace
}  // namespace tsm::browser
