#pragma once
// The banner pane's pages and pictures, and the about box's logo: resources of the program
// (Qt's resource system, ":/CUSTOM/<name>") that start-up writes into the program's private
// temporary folder, where the pane shows them and the about box plays the logo.
//
// The rotation: "SITE" (the program's own banner, linking to its home page), then "MASK",
// "BATCH" and "PLAYER" (each telling about one part of the program and linking to its section
// of the help page), then "SITE" again. For each key K:
//   - resource K: a GIF of 468 x 60 pixels, written as the file "<k>.tmp", the key in lower
//     case, which is the name the page refers to (file names here are case-sensitive);
//   - resource K + "HTM": the page, written as "K.htm": a body without margins holding one link
//     (target "_blank") around one 468 x 60 image without border whose source is "<k>.tmp".
// Resource "LOGO", a GIF of 256 x 192 pixels, is written as "logo.tmp".
//
// Nothing here reports a failure to the user: a file that cannot be written or deleted leaves
// the pane as it was, and the functions say only whether they succeeded. An empty folder (no
// private folder could be made) is no folder: nothing is written or deleted, not even in the
// working folder.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tsm::extras {

inline constexpr std::array<std::string_view, 4> BannerKeys = {"SITE", "MASK", "BATCH", "PLAYER"};
inline constexpr std::string_view FirstBannerKey = BannerKeys.front();
// TimerBanner's interval, in milliseconds.
inline constexpr int BannerInterval = 65500;
inline constexpr QSize BannerSize{468, 60};
inline constexpr QSize LogoSize{256, 192};
inline constexpr std::string_view LogoFileName = "logo.tmp";

// The key after `key` in the rotation; after the last one, and for a key not in it, "SITE".
std::string_view nextBannerKey(std::string_view key);

// "site.tmp" for "SITE": the key in lower case and ".tmp".
std::string bannerImageName(std::string_view key);
// "SITE.htm" for "SITE".
std::string bannerPageName(std::string_view key);

// The bytes of a resource by its name ("SITE", "SITEHTM", "LOGO"); nullopt when there is none.
std::optional<QByteArray> bannerResource(std::string_view name);

// LoadImages' banner part: the page and the image of `key`, and "logo.tmp", written into
// `folder`, replacing files of those names. False when any of the three failed; the others are
// still written.
[[nodiscard]] bool writeBannerFiles(const std::filesystem::path& folder,
                                    std::string_view key = FirstBannerKey);
// The timer's part: the image and the page of `key` written only where no such file exists, so
// files left by an earlier run are shown as they are. False when a missing file could not be
// written.
[[nodiscard]] bool ensureBannerFiles(const std::filesystem::path& folder, std::string_view key);
// At exit: the image and page of every key and "logo.tmp" deleted; missing files are skipped.
void deleteBannerFiles(const std::filesystem::path& folder);

// What a banner page holds: its link's target and its image's source as written in the page,
// and the image's size (0 where the page gives none).
struct BannerPage {
    QString link;
    QString image;
    QSize size;
};
// nullopt for a page without an image.
std::optional<BannerPage> readBannerPage(const QByteArray& html);

// Where a click on a banner's link goes. An absolute address is taken as it is. A relative one
// ("help.htm#mask") names a place beside the help page `helpFile`; with the English interface
// its section is the English half's, whose names begin with "en-" ("#en-mask").
QUrl bannerLinkTarget(const QString& link, const std::filesystem::path& helpFile,
                      std::string_view language);

}  // namespace tsm::extras
