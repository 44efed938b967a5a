// File URLs of drags and drops keep the paths' bytes both ways, and a drop's action is Copy, or
// Move with Shift held, as far as the drag allows.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>

#include <memory>

#include "platform/FileUrls.h"

namespace tsm::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileUrls, PathsTravelAsFileUrlsWithTheirOwnBytes) {
    for (const fs::path& path : {fs::path("/music/a b.mp3"), fs::path("/Музыка/Песня №1.mp3"),
                                 fs::path("/bad\xff\xfe name.mp3"), fs::path("/100%/#?.mp3")}) {
        SCOPED_TRACE(path.native());
        const QUrl url = fileUrl(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(localPath(url), path);
        // Through the text/uri-list of a drag.
        const std::unique_ptr<QMimeData> data(uriListData({path, "/other"}));
        ASSERT_TRUE(data->hasFormat("text/uri-list"));
        EXPECT_EQ(localPaths(*data), (std::vector<fs::path>{path, "/other"}));
    }
    EXPECT_EQ(fileUrl("/music/a b.mp3").toString(), "file:///music/a b.mp3");
    // Another program's URLs: local ones taken, the rest left out.
    QMimeData data;
    data.setUrls({QUrl("file://localhost/x.mp3"), QUrl("https://example.invalid/y.mp3"),
                  QUrl("file://host/z.mp3"), QUrl::fromLocalFile("/Музыка/й.mp3")});
    EXPECT_EQ(localPaths(data), (std::vector<fs::path>{"/x.mp3", "/Музыка/й.mp3"}));
}

TEST(FileUrls, ADropCopiesOrWithShiftMovesAsFarAsTheDragAllows) {
    const std::unique_ptr<QMimeData> files(uriListData({"/a.mp3"}));
    QMimeData text;
    text.setText("/a.mp3");
    const auto both = Qt::CopyAction | Qt::MoveAction;
    const struct {
        const char* name;
        const QMimeData* data;
        Qt::DropActions possible;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction action;
    } rows[] = {
        {"plain", files.get(), both, Qt::NoModifier, Qt::CopyAction},
        {"Shift", files.get(), both, Qt::ShiftModifier, Qt::MoveAction},
        {"Shift where only a copy is allowed", files.get(), Qt::CopyAction, Qt::ShiftModifier,
         Qt::CopyAction},
        {"only a move allowed", files.get(), Qt::MoveAction, Qt::NoModifier, Qt::MoveAction},
        {"only a link allowed", files.get(), Qt::LinkAction, Qt::NoModifier, Qt::IgnoreAction},
        {"no file", &text, both, Qt::NoModifier, Qt::IgnoreAction},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QDropEvent event(QPointF(1, 1), row.possible, row.data, Qt::LeftButton,
                               row.modifiers);
        EXPECT_EQ(fileDropAction(event), row.action);
    }
}

}  // namespace
}  // namespace tsm::platform
