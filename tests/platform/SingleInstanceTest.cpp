// The single-instance socket between two starts, as two SingleInstance sides on one socket: the
// running copy gets each request whole (the second start's working folder and its arguments as
// given, bytes that are not UTF-8 and line breaks included), a bare start only asks for the
// front, and bytes of any other form are dropped.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <optional>
#include <string>
#include <vector>

#include "platform/SingleInstance.h"
#include "settings/InstanceLock.h"
#include "support/TestSupport.h"

namespace tsm::platform {
namespace {

using Request = SingleInstance::Request;

// Turns the event loop until `done` or five seconds have passed.
template <typename Done>
bool waitFor(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SingleInstance, TheRunningCopyGetsEachRequestOfASecondStartWhole) {
    test::TempDir dir;
    const auto socket = settings::instanceSocketPath(dir.path());
    std::vector<Request> received;
    const SingleInstance running(socket,
                                 [&](const Request& request) { received.push_back(request); });

    const std::vector<Request> sent = {
        {"/home/user", {"Music/a.mp3", "/srv/Альбомы", "bad\xff name", "two\nlines", ""}},
        {"/", {}},  // a bare start: the front only
        {"/tmp", {std::string(100000, 'x')}},
    };
    for (const Request& request : sent)
        EXPECT_TRUE(SingleInstance::askRunningCopy(socket, request));
    ASSERT_TRUE(waitFor([&] { return received.size() == sent.size(); }));
    EXPECT_EQ(received[0], sent[0]);
    EXPECT_EQ(received[1], Request{});
    EXPECT_EQ(received[2], sent[2]);

    // A copy that only comes to the front comes for every request.
    int activations = 0;
    const SingleInstance front(socket, [&] { ++activations; });
    EXPECT_TRUE(SingleInstance::askRunningCopy(socket, sent[0]));
    EXPECT_TRUE(SingleInstance::askRunningCopy(socket));
    EXPECT_TRUE(waitFor([&] { return activations == 2; }));
}

TEST(SingleInstance, NobodyListeningAnswersFalse) {
    test::TempDir dir;
    EXPECT_FALSE(SingleInstance::askRunningCopy(settings::instanceSocketPath(dir.path()),
                                                Request{"/", {"a"}}, 200));
    EXPECT_FALSE(SingleInstance::askRunningCopy({}, Request{"/", {"a"}}, 200));
}

TEST(SingleInstance, OnlyTheTwoFormsOfRequestAreTaken) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<Request> request;
    } rows[] = {
        {"activate", "activate\n", Request{}},
        {"open", QByteArray("open\n/w\0a\0b\0", 12), Request{"/w", {"a", "b"}}},
        {"open with an empty argument", QByteArray("open\n/w\0\0", 9), Request{"/w", {""}}},
        {"open without an argument", QByteArray("open\n/w\0", 8), std::nullopt},
        {"open cut short", QByteArray("open\n/w\0a", 9), std::nullopt},
        {"activate with more", "activate\nmore", std::nullopt},
        {"nothing", "", std::nullopt},
        {"anything else", "hello", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SingleInstance::decode(row.bytes), row.request);
        if (row.request) {
            EXPECT_EQ(SingleInstance::encode(*row.request), row.bytes);
        }
    }
}

}  // namespace
}  // namespace tsm::platform
