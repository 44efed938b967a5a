// The texts of the main window: every caption, tool text and message exists in both languages
// with the same markers, each once, and the language value picks them as the window expects.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "mainwindow/Captions.h"
#include "mainwindow/Commands.h"
#include "metadata/SaveJournal.h"
#include "settings/SettingsKeys.h"
#include "support/TestSupport.h"

namespace tsm::mainwindow {
namespace {

// The "%1", "%2", ... markers of a text, as a sorted list.
std::multiset<std::string> markers(std::string_view text) {
    std::multiset<std::string> found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            found.insert(std::string(text.substr(i, 2)));
    return found;
}

void expectBothLanguages(const Text& text) {
    EXPECT_FALSE(text.russian.empty());
    EXPECT_FALSE(text.english.empty());
    EXPECT_EQ(markers(text.russian), markers(text.english));
}

TEST(Captions, EveryControlCaptionAndMessageHasBothLanguagesWithTheSameMarkers) {
    for (const ControlCaption& caption : controlCaptions()) {
        SCOPED_TRACE(std::string(caption.control) + " #" + std::to_string(caption.index));
        expectBothLanguages(caption.text);
    }
    for (const NamedText& named : messageTexts()) {
        SCOPED_TRACE(std::string(named.name));
        expectBothLanguages(named.text);
    }
    for (const NamedText& named : findWinampTexts()) {
        SCOPED_TRACE(std::string(named.name));
        expectBothLanguages(named.text);
    }
}

TEST(Captions, EveryToolWithATextHasItInBothLanguages) {
    for (const Command& command : commands()) {
        SCOPED_TRACE(std::string(command.id));
        for (const Text* text : {&command.caption, &command.toolTip}) {
            EXPECT_EQ(text->russian.empty(), text->english.empty());
            EXPECT_EQ(markers(text->russian), markers(text->english));
        }
        // Only the pop-ups and the mask boxes (whose tool tips the mask bar sets) have no text;
        // a picture button has at least a tool tip.
        const bool textless = command.kind == CommandKind::Popup ||
                              command.kind == CommandKind::Combo ||
                              command.kind == CommandKind::EditableCombo;
        EXPECT_EQ(command.caption.empty() && command.toolTip.empty(), textless);
    }
    for (const Toolbar& toolbar : toolbars()) {
        SCOPED_TRACE(std::string(toolbar.name));
        expectBothLanguages(toolbar.title);
    }
}

TEST(Captions, EachControlSlotAndMessageNameOccursOnce) {
    std::set<std::tuple<std::string_view, Slot, int>> places;
    for (const ControlCaption& caption : controlCaptions())
        EXPECT_TRUE(places.insert({caption.control, caption.slot, caption.index}).second)
            << caption.control << " #" << caption.index;
    std::set<std::string_view> names;
    for (const NamedText& named : messageTexts())
        EXPECT_TRUE(names.insert(named.name).second) << named.name;
}

TEST(Captions, TheLanguageValuePicksTheTextAndAnyOtherValueShowsRussian) {
    const struct {
        const char* stored;
        const char* shown;
    } rows[] = {{"Russian", "Russian"},
                {"English", "English"},
                {"english", "Russian"},
                {"", "Russian"},
                {"German", "Russian"}};
    const Text name{"Имя", "Name"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(interfaceLanguage(row.stored), row.shown);
        EXPECT_EQ(name.in(row.stored), std::string_view(row.shown) == "English" ? "Name" : "Имя");
    }
    // The conversion to QString reads UTF-8: twelve characters, not twice as many bytes.
    EXPECT_EQ(qText(texts::DesktopName, "Russian").size(), 12);
    EXPECT_EQ(qText(texts::DesktopName, "English"), QStringLiteral("Desktop"));
}

TEST(Captions, TheLanguageIsReadFromTheSettingsFile) {
    test::TempDir dir;
    const auto file = dir / "tsm.ini";
    EXPECT_EQ(readInterfaceLanguage(file), "Russian");  // no file yet
    settings::write(file, settings::keys::Language, "English");
    EXPECT_EQ(readInterfaceLanguage(file), "English");
    settings::write(file, settings::keys::Language, "Klingon");
    EXPECT_EQ(readInterfaceLanguage(file), "Russian");
}

// The message after a look at a folder put back files that saves killed half-way had left: the
// files put back, those another program changed since, or both, each heading followed by the
// files' names (not their folders), one a line.
TEST(Captions, TheRecoveryMessageNamesTheFilesPutBackAndThoseLeftAlone) {
    const std::string restoredRu =
        "Сохранение этих файлов было прервано; они восстановлены такими, какими были до него:";
    const std::string restoredEn =
        "Saving these files was interrupted; they were restored as they were before:";
    const std::string changedRu =
        "Сохранение этих файлов было прервано, но с тех пор их "
        "изменила другая программа; они оставлены как есть:";
    const std::string changedEn =
        "Saving these files was interrupted, but another program has "
        "changed them since; they were left as they are:";
    const std::filesystem::path a = "/music/a.mp3", b = "/music/sub/b.mp3";
    const struct {
        const char* name;
        journal::Recovery recovery;
        std::string russian, english;
    } rows[] = {
        {"nothing", {}, "", ""},
        {"restored", {{a, b}, {}}, restoredRu + "\na.mp3\nb.mp3", restoredEn + "\na.mp3\nb.mp3"},
        {"changed", {{}, {b}}, changedRu + "\nb.mp3", changedEn + "\nb.mp3"},
        {"both",
         {{a}, {b}},
         restoredRu + "\na.mp3\n\n" + changedRu + "\nb.mp3",
         restoredEn + "\na.mp3\n\n" + changedEn + "\nb.mp3"},
        {"not ours",
         {{}, {}, {a}},
         "Эти журналы сохранения оставлены как есть: их записали не сохранения этого "
         "пользователя, и по ним ничего не восстанавливается:\na.mp3",
         "These save journals were left as they are: they were not written by this user's saves, "
         "and nothing is restored from them:\na.mp3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(recoveryText(row.recovery, "Russian"), row.russian);
        EXPECT_EQ(recoveryText(row.recovery, "English"), row.english);
    }
}

}  // namespace
}  // namespace tsm::mainwindow
