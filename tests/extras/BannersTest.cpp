// The banners' logic: the rotation, the resources and their pages (whose links must land on a
// section of the help page in both of its halves), the files in the temporary folder as start-up,
// the timer and the exit write and delete them, the page reader, where links go, and where the
// help page is found.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <filesystem>
#include <string>
#include <vector>

#include "extras/Banners.h"
#include "extras/HelpPage.h"
#include "mainwindow/Commands.h"
#include "support/TestSupport.h"

namespace tsm::extras {
namespace {

namespace fs = std::filesystem;

// Checks the banner and help-page functions against the built-in resources, the help page of the
// source tree and throwaway folders, without opening a window. The two small helpers turn an
// absent resource or an unreadable file into an empty byte array, so file tests can compare what
// lies on disk with the resource it came from in one line. Those comparisons mean something
// because the resource tests demand that each image and page has content. Most loops run over
// BannerKeys, so a new key is covered once its resources exist.
QByteArray resource(std::string_view name) {
    const auto bytes = bannerResource(name);
    return bytes ? *bytes : QByteArray();
}

QByteArray fileBytes(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two names for each key and one shared logo, so four keys would give nine names. The exit test
// compares only the number of them with what the folder holds.
std::vector<std::string> allBannerFiles() {
    std::vector<std::string> names;
    for (std::string_view key : BannerKeys) {
        names.push_back(bannerImageName(key));
        names.push_back(bannerPageName(key));
    }
    names.emplace_back(LogoFileName);
    return names;
}

// ---- Rotation ------------------------------------------------------------------------------

TEST(BannerRotation, StepsThroughTheKeysAndWrapsToTheProgramsOwnBanner) {
    struct Row {
        const char* key;
        const char* next;
    };
    // The last three rows show that a key outside the rotation restarts it. "site" must lead to
    // SITE, not MASK: a match that ignored case would take it for the first key and step on.
    for (const Row& row :
         {Row{"SITE", "MASK"}, Row{"MASK", "BATCH"}, Row{"BATCH", "PLAYER"}, Row{"PLAYER", "SITE"},
          Row{"", "SITE"}, Row{"site", "SITE"}, Row{"OTHER", "SITE"}}) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(nextBannerKey(row.key), row.next);
    }
}

// The image name puts the key in lower case while the page name keeps it as it is; the pages' own
// img tags rely on the first form.
TEST(BannerRotation, FileNamesAgreeWithWhatThePagesReferTo) {
    EXPECT_EQ(bannerImageName("SITE"), "site.tmp");
    EXPECT_EQ(bannerPageName("SITE"), "SITE.htm");
    EXPECT_EQ(bannerImageName("PLAYER"), "player.tmp");
}

// ---- Resources and pages -------------------------------------------------------------------

TEST(BannerResources, EveryKeyHasAGifAndAPageAndThereIsALogo) {
    for (std::string_view key : BannerKeys) {
        SCOPED_TRACE(std::string(key));
        EXPECT_TRUE(resource(key).startsWith("GIF89a"));
        EXPECT_FALSE(resource(std::string(key) + "HTM").isEmpty());
    }
    EXPECT_TRUE(resource("LOGO").startsWith("GIF89a"));
    // Asked directly, because resource() would turn a missing value into an empty array and hide
    // the difference.
    EXPECT_FALSE(bannerResource("NOSUCH").has_value());
}

TEST(BannerResources, EachPageIsOneBorderlessImageOfTheKeyInANewWindowsLink) {
    for (std::string_view key : BannerKeys) {
        SCOPED_TRACE(std::string(key));
        const QByteArray html = resource(std::string(key) + "HTM");
        const auto page = readBannerPage(html);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->image.toStdString(), bannerImageName(key));
        EXPECT_EQ(page->size, BannerSize);
        EXPECT_FALSE(page->link.isEmpty());
        // The margins, target and border are looked for in the raw text, so their exact spelling
        // counts, double quotes included.
        const QString text = QString::fromUtf8(html);
        for (const char* margin : {"leftmargin=\"0\"", "topmargin=\"0\"", "rightmargin=\"0\"",
                                   "bottommargin=\"0\"", "target=\"_blank\"", "border=\"0\""})
            EXPECT_TRUE(text.contains(margin)) << margin;
    }
}

TEST(BannerResources, TheProgramsBannerLinksToItsHomePage) {
    const auto page = readBannerPage(resource("SITEHTM"));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->link.toStdString(), mainwindow::HomePageAddress);
}

// The other banners tell about a part of the program and link to its section of the help page,
// which must exist in the Russian half and, with "en-", in the English half.
TEST(BannerResources, TheOtherBannersLinkToSectionsOfTheHelpPageInBothHalves) {
    const QString help = QString::fromUtf8(fileBytes(test::sourcePath("app/help.htm")));
    // A help page that could not be read arrives here as empty text; stopping now tells that apart
    // from a missing section.
    ASSERT_FALSE(help.isEmpty());
    for (std::string_view key : BannerKeys) {
        // The first banner links to the home page, an absolute address, so the checks for a
        // relative link do not apply to it.
        if (key == FirstBannerKey) continue;
        SCOPED_TRACE(std::string(key));
        const auto page = readBannerPage(resource(std::string(key) + "HTM"));
        ASSERT_TRUE(page.has_value());
        const QUrl link(page->link);
        ASSERT_TRUE(link.isRelative());
        EXPECT_EQ(link.path().toStdString(), HelpPageName);
        ASSERT_TRUE(link.hasFragment());
        // A link to help.htm#mask needs both id="mask" and id="en-mask" in the page.
        for (const QString& id : {link.fragment(), "en-" + link.fragment()})
            EXPECT_TRUE(help.contains("id=\"" + id + "\"")) << id.toStdString();
    }
}

TEST(HelpPageText, EveryLinkInsideThePageLandsOnASection) {
    const QString help = QString::fromUtf8(fileBytes(test::sourcePath("app/help.htm")));
    // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
    // string, hence the "re" delimiter. A bare "#" without a name is not matched.
    const QRegularExpression anchor(R"re(href="#([^"]+)")re");
    int links = 0;
    for (auto it = anchor.globalMatch(help); it.hasNext(); ++links) {
        const QString id = it.next().captured(1);
        EXPECT_TRUE(help.contains("id=\"" + id + "\"")) << id.toStdString();
    }
    // Without a lower bound the test would pass on an empty page, or after a change of quoting
    // that the pattern no longer matches, having checked nothing.
    EXPECT_GT(links, 20);
}

// ---- Files in the temporary folder ---------------------------------------------------------

TEST(BannerFiles, StartUpWritesTheCurrentBannerAndTheLogoReplacingOldFiles) {
    test::TempDir dir;
    // Old content is planted so that a writer that skips existing files would be caught by the
    // byte comparison below.
    test::writeFile(dir / "site.tmp", std::string_view("left from an earlier run"));
    ASSERT_TRUE(writeBannerFiles(dir.path()));
    EXPECT_EQ(test::listFolder(dir.path()),
              (std::vector<std::string>{"SITE.htm", "logo.tmp", "site.tmp"}));
    EXPECT_EQ(fileBytes(dir / "site.tmp"), resource("SITE"));
    EXPECT_EQ(fileBytes(dir / "SITE.htm"), resource("SITEHTM"));
    EXPECT_EQ(fileBytes(dir / "logo.tmp"), resource("LOGO"));
}

// Unlike the start-up write, this one keeps a file that is already there, whatever it holds, and
// fills in only the page. It leaves the logo alone even when that is missing.
TEST(BannerFiles, TheTimerWritesOnlyWhatIsMissing) {
    test::TempDir dir;
    test::writeFile(dir / "mask.tmp", std::string_view("kept as it is"));
    ASSERT_TRUE(ensureBannerFiles(dir.path(), "MASK"));
    EXPECT_EQ(fileBytes(dir / "mask.tmp"), QByteArray("kept as it is"));
    EXPECT_EQ(fileBytes(dir / "MASK.htm"), resource("MASKHTM"));
    EXPECT_FALSE(fs::exists(dir / "logo.tmp"));
}

TEST(BannerFiles, AFileThatCannotBeWrittenLeavesTheOthersWritten) {
    test::TempDir dir;
    // A folder where the page should go: the page cannot be written, the image and logo can.
    fs::create_directory(dir / "SITE.htm");
    // The result is false as soon as one file fails, yet the remaining files must still be
    // written.
    EXPECT_FALSE(writeBannerFiles(dir.path()));
    EXPECT_EQ(fileBytes(dir / "site.tmp"), resource("SITE"));
    EXPECT_EQ(fileBytes(dir / "logo.tmp"), resource("LOGO"));

    // A folder that does not exist is reported as a failure and is not created on the way.
    EXPECT_FALSE(writeBannerFiles(dir / "missing"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(ensureBannerFiles(dir / "missing", "MASK"));
}

TEST(BannerFiles, WithoutAPrivateFolderNothingGoesIntoTheWorkingFolder) {
    test::TempDir dir;
    const fs::path before = fs::current_path();
    // With an empty folder path a bare name such as "logo.tmp" would resolve against the working
    // folder, so the test moves that into the temporary folder, where a stray file shows up. The
    // setting belongs to the whole process and must be put back before the test ends.
    fs::current_path(dir.path());
    EXPECT_FALSE(writeBannerFiles({}));
    EXPECT_FALSE(ensureBannerFiles({}, "MASK"));
    // Planted only after the two writes, so that the final listing proves both that they wrote
    // nothing and that the delete took nothing.
    test::writeFile(dir / "logo.tmp", std::string_view("someone else's"));
    deleteBannerFiles({});
    fs::current_path(before);
    EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"logo.tmp"}));
}

TEST(BannerFiles, ExitDeletesEveryBannerFileAndTheLogoAndNothingElse) {
    test::TempDir dir;
    // Each call adds its key's image and page and rewrites the same logo, so the files pile up to
    // the full set; the extra one in the count below is the picture file.
    for (std::string_view key : BannerKeys) ASSERT_TRUE(writeBannerFiles(dir.path(), key));
    test::writeFile(dir / "song.mp3.pic", std::string_view("a picture of a tag"));
    ASSERT_EQ(test::listFolder(dir.path()).size(), allBannerFiles().size() + 1);

    deleteBannerFiles(dir.path());
    EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"song.mp3.pic"}));
    // Again, with nothing left to delete, and in a folder that is gone.
    deleteBannerFiles(dir.path());
    deleteBannerFiles(dir / "missing");
    EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"song.mp3.pic"}));
}

// ---- The page reader -----------------------------------------------------------------------

TEST(BannerPageReader, ReadsTheLinkAndTheImageHoweverTheAttributesAreWritten) {
    struct Row {
        const char* name;
        const char* html;
        const char* link;
        const char* image;
        QSize size;
    };
    // A page without a link is still a page, with an empty link. Missing width and height read as
    // 0 by 0, which is not the same as a default QSize, whose sides are -1.
    const Row rows[] = {
        {"double quotes",
         R"(<a href="https://x.invalid/" target="_blank"><img src="a.tmp" width="468" height="60"></a>)",
         "https://x.invalid/",
         "a.tmp",
         {468, 60}},
        {"single quotes",
         "<A HREF='help.htm#mask'><IMG SRC='b.tmp' WIDTH='10' HEIGHT='20'></A>",
         "help.htm#mask",
         "b.tmp",
         {10, 20}},
        {"no quotes", "<a href=help.htm><img border=0 src=c.tmp></a>", "help.htm", "c.tmp", {0, 0}},
        {"no link", R"(<body><img src="d.tmp"></body>)", "", "d.tmp", {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto page = readBannerPage(row.html);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->link.toStdString(), row.link);
        EXPECT_EQ(page->image.toStdString(), row.image);
        EXPECT_EQ(page->size, row.size);
    }
    // The image decides whether there is a page at all: no img tag, or one without a source, gives
    // no value.
    EXPECT_FALSE(readBannerPage(R"(<a href="x">no picture</a>)").has_value());
    EXPECT_FALSE(readBannerPage(R"(<img alt="no source">)").has_value());
    EXPECT_FALSE(readBannerPage("").has_value());
}

TEST(BannerLinks, AddressesStandAndHelpLinksGoToTheHalfOfTheInterfaceLanguage) {
    const fs::path help = "/opt/tunesmith/share/tunesmith/help.htm";
    struct Row {
        const char* link;
        const char* language;
        const char* target;
    };
    // Absolute addresses pass unchanged in either language. A help link takes the folder from the
    // given path, and English adds "en-" to its fragment; with no fragment there is nothing to
    // prefix, so the last row stays plain.
    for (const Row& row : {
             Row{"https://tunesmith.invalid/", "English", "https://tunesmith.invalid/"},
             Row{"mailto:author@tunesmith.invalid", "Russian", "mailto:author@tunesmith.invalid"},
             Row{"help.htm#mask", "Russian", "file:///opt/tunesmith/share/tunesmith/help.htm#mask"},
             Row{"help.htm#mask", "English",
                 "file:///opt/tunesmith/share/tunesmith/help.htm#en-mask"},
             Row{"help.htm", "English", "file:///opt/tunesmith/share/tunesmith/help.htm"},
         }) {
        SCOPED_TRACE(std::string(row.link) + " " + row.language);
        EXPECT_EQ(bannerLinkTarget(row.link, help, row.language).toString().toStdString(),
                  row.target);
    }
}

// ---- The help page's place -----------------------------------------------------------------

TEST(HelpPagePlace, BesideTheProgramFirstThenWhereTheInstallPutsIt) {
    test::TempDir dir;
    const fs::path bin = dir / "bin";
    const fs::path installed = installedDataFolder(bin) / "help.htm";
    // Paths compare element by element, so a result left as bin/../share would not be equal.
    EXPECT_EQ(installed, dir / "share" / "tunesmith" / "help.htm") << "the usual layout";
    fs::create_directories(bin);
    fs::create_directories(installed.parent_path());

    // The three checks go from no file to one to both, and each relies on the files made before
    // it. With neither present a path still comes back, though nothing exists there.
    EXPECT_EQ(helpPagePath(bin), bin / "help.htm") << "neither: the place beside the program";
    test::writeFile(installed, std::string_view("<html></html>"));
    EXPECT_EQ(helpPagePath(bin), installed);
    test::writeFile(bin / "help.htm", std::string_view("<html></html>"));
    EXPECT_EQ(helpPagePath(bin), bin / "help.htm");
}

}  // namespace
}  // namespace tsm::extras
