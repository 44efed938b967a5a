/*
 * Copies banner pages and pictures from the program's resources into a folder, and reads such a
 * page back for its link, image and size. File names are derived from the rotation key by the same
 * two functions when writing, checking and deleting, so the three agree. A page is read by finding
 * the first tag of a kind and then single attributes inside it. Failures come back as false or
 * nullopt.
 */
#include "Banners.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <system_error>

namespace tsm::extras {

namespace {

namespace fs = std::filesystem;

QString qtPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// A missing resource arrives as nullopt and counts as a failed write, so callers can pass
// bannerResource's result straight on.
bool writeFile(const fs::path& path, const std::optional<QByteArray>& bytes) {
    if (!bytes) return false;
    // Written under another name and renamed into place, so never through a link.
    QSaveFile file(qtPath(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A short write drops the temporary file and leaves an older file of that name untouched.
    if (file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeMissing(const fs::path& path, std::string_view resource) {
    std::error_code ec;
    // An error in the check reads as "not there", so the write is tried and its result decides.
    if (fs::exists(path, ec)) return true;
    return writeFile(path, bannerResource(resource));
}

std::string resourceOfPage(std::string_view key) {
    return std::string(key) + "HTM";
}

QString attribute(const QString& tag, const char* name) {
    // Each way of quoting has its own group: src="site.tmp" lands in group 1, single quotes in
    // group 2, a bare width=468 in group 3.
    const QRegularExpression pattern(
        QStringLiteral(R"re(\b%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(tag);
    if (!m.hasMatch()) return {};
    for (int group = 1; group <= 3; ++group)
        if (m.capturedStart(group) >= 0) return m.captured(group);
    return {};
}

QString firstTag(const QString& html, const char* name) {
    // The \b after the name keeps a search for "a" from stopping at an abbr tag.
    const QRegularExpression pattern(QStringLiteral(R"(<%1\b[^>]*>)").arg(name),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(html).captured(0);
}

}  // namespace

std::string_view nextBannerKey(std::string_view key) {
    const auto* it = std::find(BannerKeys.begin(), BannerKeys.end(), key);
    // The increment runs only for a key that was found: "PLAYER" steps to the end and wraps to
    // "SITE", and an unknown key is never moved past the end.
    if (it == BannerKeys.end() || ++it == BannerKeys.end()) return FirstBannerKey;
    return *it;
}

std::string bannerImageName(std::string_view key) {
    std::string name(key);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
        // ASCII capitals move by 32 whatever the locale: 'S' (83) becomes 's' (115).
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return name + ".tmp";
}

std::string bannerPageName(std::string_view key) {
    return std::string(key) + ".htm";
}

std::optional<QByteArray> bannerResource(std::string_view name) {
    QFile file(QStringLiteral(":/CUSTOM/") +
               QString::fromUtf8(name.data(), qsizetype(name.size())));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool writeBannerFiles(const fs::path& folder, std::string_view key) {
    if (folder.empty()) return false;
    // Each result gets its own variable so that all three writes run; calls joined by && would
    // stop at the first failure.
    const bool page = writeFile(folder / bannerPageName(key), bannerResource(resourceOfPage(key)));
    const bool image = writeFile(folder / bannerImageName(key), bannerResource(key));
    const bool logo = writeFile(folder / LogoFileName, bannerResource("LOGO"));
    return page && image && logo;
}

bool ensureBannerFiles(const fs::path& folder, std::string_view key) {
    if (folder.empty()) return false;
    const bool image = writeMissing(folder / bannerImageName(key), key);
    const bool page = writeMissing(folder / bannerPageName(key), resourceOfPage(key));
    return image && page;
}

void deleteBannerFiles(const fs::path& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    for (std::string_view key : BannerKeys) {
        fs::remove(folder / bannerImageName(key), ec);
        fs::remove(folder / bannerPageName(key), ec);
    }
    fs::remove(folder / LogoFileName, ec);
}

std::optional<BannerPage> readBannerPage(const QByteArray& html) {
    const QString text = QString::fromUtf8(html);
    const QString img = firstTag(text, "img");
    if (img.isEmpty()) return std::nullopt;
    BannerPage page;
    page.image = attribute(img, "src");
    if (page.image.isEmpty()) return std::nullopt;
    // toInt() gives 0 for a missing or non-numeric value such as "100%".
    page.size = QSize(attribute(img, "width").toInt(), attribute(img, "height").toInt());
    page.link = attribute(firstTag(text, "a"), "href");
    return page;
}

QUrl bannerLinkTarget(const QString& link, const fs::path& helpFile, std::string_view language) {
    const QUrl url(link);
    if (!url.isRelative()) return url;
    // Resolving replaces the last path part: "help.htm#mask" against /x/help.htm keeps that file
    // with the section "mask", which English turns into "en-mask".
    QUrl target = QUrl::fromLocalFile(qtPath(helpFile)).resolved(url);
    if (language == "English" && target.hasFragment())
        target.setFragment(QStringLiteral("en-") + target.fragment());
    return target;
}

}  // namespace tsm::extras
