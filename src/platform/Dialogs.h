#pragma once
// Dialogs: every message box, prompt and file picker of the program goes through this interface.
// The window installs the Qt implementation; tests install ScriptedDialogs, which answers from a
// script and records what was shown. Nothing else in the program opens a dialog of its own.

#include <QString>
#include <QStringList>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/Messages.h"

namespace tsm::platform {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual Answer message(const QString& text, const QString& title, Icon icon,
                           Buttons buttons) = 0;
    // A one-line text prompt; nullopt on Cancel.
    virtual std::optional<QString> inputText(const QString& prompt, const QString& title,
                                             const QString& defaultText) = 0;
    virtual std::optional<std::filesystem::path> pickFolder(const QString& title,
                                                            const std::filesystem::path& start) = 0;
    // `filters` in Qt's form: "Pictures (*.jpg *.png)".
    virtual std::optional<std::filesystem::path> pickOpenFile(const QString& title,
                                                              const std::filesystem::path& start,
                                                              const QStringList& filters) = 0;
    virtual std::optional<std::filesystem::path> pickSaveFile(const QString& title,
                                                              const std::filesystem::path& start,
                                                              const QStringList& filters) = 0;
    // A table to look over before going on: `text` above the rows of cells under their column
    // heads; Ok to go on, Cancel not to. Here a message with the rows as lines of text, which
    // the window's dialogs show as a table instead.
    virtual Answer reviewTable(const QString& title, const QString& text,
                               const QStringList& columns, const std::vector<QStringList>& rows);
};

// The dialogs in use: the one installed, else default answers (a message's first button, but
// Cancel for Retry/Cancel so nothing retries for ever; a prompt or picker cancelled).
Dialogs& dialogs();
void setDialogs(Dialogs* d);

// Shows the tag code's messages through the dialogs, in the interface language of the moment.
class DialogsMessageSink final : public MessageSink {
public:
    // `russian` tells, at each message, whether the interface is Russian.
    explicit DialogsMessageSink(bool (*russian)()) : m_russian(russian) {}
    void show(const Message& message) override;

private:
    bool (*m_russian)();
};

// Answers from a script and records every dialog shown, for tests.
class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        QString kind;  // "message", "input", "folder", "open", "save"
        QString text, title;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        std::filesystem::path start;    // where a picker starts
        QStringList filters;            // a file picker's filters
        QStringList columns;            // a table's column heads
        std::vector<QStringList> rows;  // and its rows
    };

    ScriptedDialogs();            // installs itself, in place of the dialogs installed before
    ~ScriptedDialogs() override;  // puts those back

    // The next answers, taken in order by messages and tables; when none is left a message
    // answers Ok (Yes for a question without Ok, Cancel for Retry/Cancel), a table Ok, a prompt
    // or picker Cancel.
    void answer(Answer a) { m_answers.push_back(a); }
    void answerText(std::optional<QString> text) { m_texts.push_back(std::move(text)); }
    void answerPath(std::optional<std::filesystem::path> path) {
        m_paths.push_back(std::move(path));
    }

    const std::vector<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }
    // Called with each dialog as it is shown, before its answer is taken: what the window looks
    // like while the question stands.
    void whenShown(std::function<void(const Shown&)> look) { m_whenShown = std::move(look); }

    Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    std::optional<QString> inputText(const QString& prompt, const QString& title,
                                     const QString& defaultText) override;
    std::optional<std::filesystem::path> pickFolder(const QString& title,
                                                    const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> pickOpenFile(const QString& title,
                                                      const std::filesystem::path& start,
                                                      const QStringList& filters) override;
    std::optional<std::filesystem::path> pickSaveFile(const QString& title,
                                                      const std::filesystem::path& start,
                                                      const QStringList& filters) override;
    // Recorded as kind "table".
    Answer reviewTable(const QString& title, const QString& text, const QStringList& columns,
                       const std::vector<QStringList>& rows) override;

private:
    std::optional<std::filesystem::path> nextPath(const QString& kind, const QString& title,
                                                  const std::filesystem::path& start,
                                                  const QStringList& filters = {});
    void record(Shown shown);

    std::deque<Answer> m_answers;
    std::deque<std::optional<QString>> m_texts;
    std::deque<std::optional<std::filesystem::path>> m_paths;
    std::vector<Shown> m_shown;
    std::function<void(const Shown&)> m_whenShown;
    Dialogs* m_previous;
};

}  // namespace tsm::platform
