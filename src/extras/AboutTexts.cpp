/*
 * Holds the about box's captions in one constant table and looks them up by control name. A lookup
 * scans the table in order, lets the entry found choose between its Russian and English text, and
 * converts the UTF-8 bytes to a QString.
 */
#include "AboutTexts.h"

#include <algorithm>
#include <array>

namespace tsm::extras {

namespace {

// Only lblVersion sets the fourth field: for "German" it gives its English text, while frmAbout
// gives the Russian one.
constexpr std::array kTexts = std::to_array<AboutText>({
    {"frmAbout", "О программе Tunesmith", "About Tunesmith"},
    {"lblTitle", "Tunesmith", "Tunesmith"},
    {"lblVersion", "Версия 1.0.18 от 10.11.03", "Version 1.0.18 (11.10.03)", true},
    {"lblDescription", "© Разработчики Tunesmith. Имена MP3-файлов по тегам, правка тегов",
     "© The Tunesmith developers. MP3 files named by their tags, tags edited"},
    {"lblDisclaimer",
     "Программа предоставляется «как есть», без каких-либо гарантий.\n"
     "Автор не отвечает за потерю данных или иной ущерб\n"
     "от её использования. Храните копии своих файлов.",
     "This program is provided \"as is\", without warranty of any kind.\n"
     "The author is not liable for lost data or any other damage\n"
     "arising from its use. Keep copies of your files."},
    {"cmdSysInfo", "О системе...", "System Info..."},
    {"cmdOK", "OK", "OK"},
});

}  // namespace

std::span<const AboutText> aboutTexts() {
    return kTexts;
}

QString aboutText(std::string_view control, std::string_view language) {
    const auto* it = std::find_if(kTexts.begin(), kTexts.end(),
                                  [control](const AboutText& t) { return t.control == control; });
    if (it == kTexts.end()) return {};
    const std::string_view text = it->in(language);
    // The length is passed along because a string_view need not end in a NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tsm::extras
