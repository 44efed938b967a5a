// The edits pending in the tag editor and when Save is enabled, without a widget: a file loaded,
// its boxes changed and changed back, its picture replaced, saved, saved again, and let go.

#include <gtest/gtest.h>

#include "editor/EditSession.h"

namespace tsm::editor {
namespace {

TEST(EditSession, EditsArePendingWhileTheBoxesDifferFromTheLastLoadOrSave) {
    EditSession session;
    EditorControls boxes;
    std::filesystem::path picture;
    auto state = [&](bool forAll = false) {
        return std::pair{session.modified(boxes, picture),
                         session.saveEnabled(boxes, picture, forAll)};
    };
    using State = std::pair<bool, bool>;  // edits pending, Save enabled
    EXPECT_EQ(state(true), (State{false, false})) << "no file";

    boxes.txtTitle = {"Звезда", "Zvezda"};
    session.loaded("/music/kino.mp3", boxes, "/run/kino.mp3.pic");
    picture = "/run/kino.mp3.pic";
    EXPECT_EQ(session.file(), "/music/kino.mp3");
    EXPECT_EQ(state(), (State{false, true})) << "a file just loaded can be saved as it is";

    boxes.txtTitle[0] = "Группа крови";
    EXPECT_EQ(state(), (State{true, true}));
    boxes.txtTitle[0] = "Звезда";
    EXPECT_EQ(state(), (State{false, true})) << "changed back";
    boxes.chkid1 = true;
    EXPECT_EQ(state(), (State{true, true})) << "a tag switched on";
    boxes.chkid1 = false;
    picture = "/home/cover.jpg";
    EXPECT_EQ(state(), (State{true, true})) << "another picture";

    session.saved(boxes, picture);
    EXPECT_EQ(state(), (State{false, false})) << "nothing changed since the save";
    EXPECT_EQ(state(true), (State{false, true})) << "chkForAll asks for the batch";
    boxes.txtYear[1] = "1988";
    EXPECT_EQ(state(), (State{true, true})) << "changed after the save";
    session.saved(boxes, picture);
    picture.clear();
    EXPECT_EQ(state(), (State{true, true})) << "the picture deleted after a second save";

    session.cleared();
    EXPECT_FALSE(session.hasFile());
    EXPECT_EQ(state(true), (State{false, false}));
    session.saved(boxes, picture);
    EXPECT_FALSE(session.hasFile()) << "a save without a file makes none";
}

}  // namespace
}  // namespace tsm::editor
