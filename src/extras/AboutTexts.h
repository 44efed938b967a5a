#pragma once
// The about box's texts in both interface languages, one entry per control ("frmAbout" is the
// window's caption). UTF-8; a line break in a text is "\n".
//
// The box is designed with the Russian texts: with a language other than "Russian" and
// "English" the caption, cmdSysInfo, lblDescription and lblDisclaimer keep them, while
// lblVersion shows the English text whenever the language is not "Russian". lblTitle and cmdOK
// are the same in both.

#include <QString>

#include <span>
#include <string_view>

namespace tsm::extras {

struct AboutText {
    std::string_view control;
    std::string_view russian;
    std::string_view english;
    // The English text for every language but "Russian" (lblVersion), instead of the Russian
    // text for every language but "English".
    bool englishUnlessRussian = false;

    std::string_view in(std::string_view language) const {
        if (englishUnlessRussian) return language == "Russian" ? russian : english;
        return language == "English" ? english : russian;
    }
};

std::span<const AboutText> aboutTexts();

// The text of `control` in `language`; empty for a control without one.
QString aboutText(std::string_view control, std::string_view language);

}  // namespace tsm::extras
