// The progress window of a Paste, offscreen: it shows only after half a second of work without a
// question, is gone while a question stands, shows again only for the work after the answer, and
// its Cancel is kept.

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QTest>
#include <QWidget>

#include "mainwindow/ui/PasteProgress.h"

namespace tsm::mainwindow {
namespace {

constexpr int kLonger = PasteProgress::kShowAfterMilliseconds + 100;

TEST(PasteProgress, ShowsForLongWorkOnlyAndNeverWhileAQuestionStands) {
    QWidget owner;
    owner.show();
    PasteProgress progress(&owner, "Tunesmith", "Отмена");
    progress.step(0.1, "a.mp3");
    EXPECT_EQ(progress.window(), nullptr) << "short work shows nothing";

    QTest::qWait(kLonger);
    progress.step(0.2, "b.mp3");
    ASSERT_NE(progress.window(), nullptr);
    EXPECT_TRUE(progress.window()->isVisible());
    EXPECT_EQ(progress.window()->labelText(), "b.mp3");
    EXPECT_EQ(progress.window()->value(), 200);
    EXPECT_EQ(progress.window()->windowModality(), Qt::WindowModal);

    // The question: no progress window while it stands, however long it takes; none at once
    // after it either.
    const platform::Answer answer = progress.ask([&] {
        EXPECT_EQ(progress.window(), nullptr);
        EXPECT_TRUE(owner.findChildren<QProgressDialog*>().isEmpty());
        QTest::qWait(kLonger);
        progress.step(0.3, "c.mp3");
        EXPECT_TRUE(owner.findChildren<QProgressDialog*>().isEmpty());
        return platform::Answer::Yes;
    });
    EXPECT_EQ(answer, platform::Answer::Yes);
    progress.step(0.4, "c.mp3");
    EXPECT_EQ(progress.window(), nullptr);
    QTest::qWait(kLonger);
    progress.step(0.5, "d.mp3");
    ASSERT_NE(progress.window(), nullptr);
    EXPECT_EQ(progress.window()->labelText(), "d.mp3");

    // Cancel is kept once the window goes, and it does not come back.
    EXPECT_FALSE(progress.cancelled());
    progress.window()->cancel();
    EXPECT_TRUE(progress.cancelled());
    (void)progress.ask([] { return platform::Answer::No; });
    QTest::qWait(kLonger);
    progress.step(0.6, "e.mp3");
    EXPECT_EQ(progress.window(), nullptr);
    EXPECT_TRUE(progress.cancelled());

    progress.close();
    EXPECT_TRUE(owner.findChildren<QProgressDialog*>().isEmpty());
}

}  // namespace
}  // namespace tsm::mainwindow
