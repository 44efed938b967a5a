// The type of a file by its name, remembered per extension only where the extension alone
// decides: the rules from a glob list, and the remembered types against the MIME database's own
// answer for names that look alike but are typed differently.

#include <gtest/gtest.h>

#include <QMimeDatabase>

#include <string>
#include <vector>

#include "browser/Ico.h"
#include "browser/MimeGlobs.h"

namespace tsm::browser {
namespace {

TEST(MimeGlobs, TheExtensionDecidesUnlessAGlobLooksAtMore) {
    const MimeGlobs globs(
        {"# comment\n"
         "50:audio/mpeg:*.mp3\n"
         "50:application/gzip:*.gz\n"
         "55:application/x-compressed-tar:*.tar.gz\n"
         "50:application/x-sharedlib:*.so.[0-9]*\n"
         "50:text/x-makefile:makefile\n"
         "10:text/x-readme:readme*\n"
         "50:application/x-trash:*~\n"
         "50:video/x-anim:*.anim[1-9j]\n"
         "50:text/x-vdr:[0-9][0-9][0-9].vdr\n"
         "50:text/x-c++src:*.C:cs\n"});
    ASSERT_TRUE(globs.loaded());
    const struct {
        const char* name;
        bool decides;
    } cases[] = {
        {"Song.mp3", true},       {"01 - Кино.MP3", true},  {"a.C", true},
        {"photo.anim3", true},    {"x.gz", true},           {"Makefile", false},
        {"backup.tar.gz", false}, {"BACKUP.TAR.GZ", false}, {"libx.so.1", false},
        {"README.txt", false},    {"notes.txt~", false},    {"001.vdr", false},
        {"noextension", false},   {"a.b.mp3", false},  // two dots: a glob like *.so.[0-9]* may
                                                       // apply
    };
    for (const auto& c : cases) EXPECT_EQ(globs.extensionDecides(c.name), c.decides) << c.name;

    // Without a glob on two extensions with a wildcard, two dots are fine unless a tail matches.
    const MimeGlobs plain({"50:audio/mpeg:*.mp3\n55:application/x-compressed-tar:*.tar.gz\n"});
    EXPECT_TRUE(plain.extensionDecides("a.b.mp3"));
    EXPECT_FALSE(plain.extensionDecides("x.y.tar.gz"));
    // No glob list at all: every name is looked up.
    EXPECT_FALSE(MimeGlobs(std::vector<std::string>{}).extensionDecides("a.mp3"));
}

TEST(ShellIcons, RememberedTypesAreTheDatabasesOwnAnswer) {
    // Names that share an extension but not always a type, each first met after one that only
    // shares the extension.
    const std::vector<std::string> names = {
        "a.gz",      "b.tar.gz",   "c.TAR.GZ",     "d.txt",       "README.txt", "Makefile",
        "x.mp3",     "Y.MP3",      "z.c",          "w.C",         "lib.so",     "lib.so.1",
        "notes.txt", "notes.txt~", ".bashrc",      "core",        "001.vdr",    "music.Mp3",
        "pic.jpeg",  "pic.JPG",    "a.b.c.tar.gz", "Альбом.flac", "no_dot",     "makefile.am"};
    Ico::ShellIcons icons;
    QMimeDatabase database;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names) {
            const QString expected =
                database
                    .mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension)
                    .name();
            EXPECT_EQ(icons.fileType(name).mimeName, expected.toStdString()) << name;
        }
    }
}

}  // namespace
}  // namespace tsm::browser
