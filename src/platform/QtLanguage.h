#pragma once
// Qt's own texts in the interface language: the standard buttons of message boxes and prompts
// (Yes, No, Cancel, Open, ...), the file and folder dialogs Qt draws itself, a progress dialog's
// Cancel. While the interface is Russian the application carries Qt's Russian translation
// (qtbase_ru.qm of Qt's translations folder, Debian's qt6-translations-l10n); where that file
// is missing or unreadable, a small translation of the program's own for the standard buttons,
// a progress dialog's Cancel and the main texts of Qt's file dialog. English needs none: Qt's
// source texts are English. A switch takes effect in every dialog opened after it.

#include <QString>

#include <string_view>

namespace tsm::platform {

enum class QtTexts {
    English,     // no translation installed
    QtRussian,   // Qt's own Russian translation
    OwnRussian,  // Qt's translation was missing: the program's own texts
};

// Installs the translation for `language` ("Russian" or "English"; any other value counts as
// Russian, as everywhere in the window), in place of the one installed before. `folder` is where
// Qt's translations are looked for; empty, Qt's own translations folder.
QtTexts setQtLanguage(std::string_view language, const QString& folder = {});

}  // namespace tsm::platform
