/*
 * Keeps at most one translator of its own installed in the application for Qt's texts.
 * setQtLanguage first removes the previous one, then for any language but English tries Qt's
 * translation file and falls back to OwnRussianTexts, which answers from the table kOwnTexts.
 * g_installed carries the current translator from one call to the next.
 */
#include "QtLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <array>
#include <string_view>

namespace tsm::platform {

namespace {

struct OwnText {
    std::string_view context;
    std::string_view source;
    std::string_view russian;
};

// Qt's source texts, by the class that shows them. "OK" stays as it is, as in Qt's translation.
constexpr auto kOwnTexts = std::to_array<OwnText>({
    {"QPlatformTheme", "Save", "Сохранить"},
    {"QPlatformTheme", "Open", "Открыть"},
    {"QPlatformTheme", "Cancel", "Отмена"},
    {"QPlatformTheme", "Close", "Закрыть"},
    {"QPlatformTheme", "Apply", "Применить"},
    {"QPlatformTheme", "Reset", "Сбросить"},
    {"QPlatformTheme", "Help", "Справка"},
    {"QPlatformTheme", "Discard", "Не сохранять"},
    {"QPlatformTheme", "&Yes", "&Да"},
    {"QPlatformTheme", "Yes to &All", "Да для &всех"},
    {"QPlatformTheme", "&No", "&Нет"},
    {"QPlatformTheme", "N&o to All", "Н&ет для всех"},
    {"QPlatformTheme", "Abort", "Прервать"},
    {"QPlatformTheme", "Retry", "Повторить"},
    {"QPlatformTheme", "Ignore", "Пропустить"},
    {"QProgressDialog", "Cancel", "Отмена"},
    {"QFileDialog", "&Open", "&Открыть"},
    {"QFileDialog", "&Save", "&Сохранить"},
    {"QFileDialog", "&Choose", "&Выбрать"},
    {"QFileDialog", "Open", "Открыть"},
    {"QFileDialog", "Save As", "Сохранить как"},
    {"QFileDialog", "Find Directory", "Выбор папки"},
    {"QFileDialog", "Look in:", "Папка:"},
    {"QFileDialog", "File &name:", "&Имя файла:"},
    {"QFileDialog", "Directory:", "Папка:"},
    {"QFileDialog", "Files of type:", "Тип файлов:"},
    {"QFileDialog", "All Files (*)", "Все файлы (*)"},
    {"QFileDialog", "Back", "Назад"},
    {"QFileDialog", "Forward", "Вперёд"},
    {"QFileDialog", "Parent Directory", "Наверх"},
    {"QFileDialog", "Create New Folder", "Создать папку"},
    {"QFileDialog", "New Folder", "Новая папка"},
    {"QFileDialog", "List View", "Список"},
    {"QFileDialog", "Detail View", "Таблица"},
    {"QFileSystemModel", "Name", "Имя"},
    {"QFileSystemModel", "Size", "Размер"},
    {"QFileSystemModel", "Type", "Тип"},
    {"QFileSystemModel", "Date Modified", "Изменён"},
});

class OwnRussianTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    // No file is loaded here, so the base class would report itself empty, and Qt does not count
    // installing an empty translator as a success.
    bool isEmpty() const override { return false; }
    // Context and source must both match, as one source text can occur in several contexts. A null
    // string tells Qt that nothing was found, and it goes on to any other translator and at last
    // to the source text.
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (!context || !source) return {};
        for (const OwnText& t : kOwnTexts)
            if (t.context == context && t.source == source)
                return QString::fromUtf8(t.russian.data(),
                                         static_cast<qsizetype>(t.russian.size()));
        return {};
    }
};

// The application is the translator's parent and may delete it first; the pointer then turns null,
// so the next call does not delete it again.
QPointer<QTranslator> g_installed;

}  // namespace

QtTexts setQtLanguage(std::string_view language, const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (g_installed) {
        QCoreApplication::removeTranslator(g_installed);
        delete g_installed;
    }
    // Checked after the removal, so a switch to English leaves neither translation installed.
    if (!app || language == "English") return QtTexts::English;

    auto* qt = new QTranslator(app);
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Given a locale, load tries the more specific names before "qtbase_ru.qm"; installation is
    // attempted only once loading has succeeded.
    if (qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                 QStringLiteral("_"), from) &&
        QCoreApplication::installTranslator(qt)) {
        g_installed = qt;
        return QtTexts::QtRussian;
    }
    // Reached when either step failed; without the delete the application would hold the unused
    // translator until its own end.
    delete qt;
    auto* own = new OwnRussianTexts(app);
    QCoreApplication::installTranslator(own);
    g_installed = own;
    return QtTexts::OwnRussian;
}

}  // namespace tsm::platform
