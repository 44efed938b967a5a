/*
 * Sends each dialog request to the one object held in a process-wide pointer, or to built-in
 * answers while that pointer is null. A message sink feeds the tag code's messages into the same
 * route. The scripted implementation takes over the pointer for its own lifetime. It records each
 * request first and then takes the next entry from a queue: one for messages and tables, one for
 * prompts, one for pickers. An empty queue gives a default answer instead of blocking.
 */
#include "Dialogs.h"

namespace tsm::platform {

namespace {

// Not owned: nothing here deletes it, so an installed object must stay alive until another one or
// null is set.
Dialogs* g_dialogs = nullptr;

// Without any dialogs installed (a tool, a test that expects none): every message is taken as
// answered with its first button (a Retry/Cancel one with Cancel, so nothing retries for ever),
// every prompt and picker as cancelled.
Answer defaultAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::Yes;
        case Buttons::RetryCancel:
            return Answer::Cancel;
        case Buttons::Ok:
        case Buttons::OkCancel:
            break;
    }
    return Answer::Ok;
}

class DefaultAnswers final : public Dialogs {
public:
    Answer message(const QString&, const QString&, Icon, Buttons buttons) override {
        return defaultAnswer(buttons);
    }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> pickFolder(const QString&,
                                                    const std::filesystem::path&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> pickOpenFile(const QString&, const std::filesystem::path&,
                                                      const QStringList&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> pickSaveFile(const QString&, const std::filesystem::path&,
                                                      const QStringList&) override {
        return std::nullopt;
    }
};

}  // namespace

Answer Dialogs::reviewTable(const QString& title, const QString& text, const QStringList& columns,
                            const std::vector<QStringList>& rows) {
    // Columns A, B and one row 1, 2 give the text, a blank line, "A | B" and then "1 | 2". The
    // call to message is virtual, so the installed class shows the result.
    QString all = text + QStringLiteral("\n\n") + columns.join(QStringLiteral(" | "));
    for (const QStringList& row : rows)
        all += QStringLiteral("\n") + row.join(QStringLiteral(" | "));
    return message(all, title, Icon::Question, Buttons::OkCancel);
}

Dialogs& dialogs() {
    // Static, so the returned reference stays valid after the call; setDialogs(nullptr) leads back
    // here.
    static DefaultAnswers fallback;
    return g_dialogs ? *g_dialogs : fallback;
}
void setDialogs(Dialogs* d) {
    g_dialogs = d;
}

void DialogsMessageSink::show(const Message& m) {
    // The language is asked anew for each message; a null function pointer means English.
    const std::string& text = m_russian && m_russian() ? m.textRussian : m.textEnglish;
    dialogs().message(QString::fromStdString(text), QString::fromStdString(m.title),
                      m.icon == MessageIcon::Critical ? Icon::Critical : Icon::None, Buttons::Ok);
}

// The old pointer is saved before the body overwrites it, so scripted objects can nest.
ScriptedDialogs::ScriptedDialogs() : m_previous(g_dialogs) {
    g_dialogs = this;
}

ScriptedDialogs::~ScriptedDialogs() {
    // Does nothing when other dialogs were installed since. Nested objects must end in reverse
    // order of creation, because m_previous has to be alive when it is put back.
    if (g_dialogs == this) g_dialogs = m_previous;
}

Answer ScriptedDialogs::message(const QString& text, const QString& title, Icon icon,
                                Buttons buttons) {
    // Recording comes before the queue is looked at, so a whenShown callback can still supply the
    // answer to this very message.
    record({"message", text, title, icon, buttons});
    if (!m_answers.empty()) {
        const Answer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return defaultAnswer(buttons);
}

std::optional<QString> ScriptedDialogs::inputText(const QString& prompt, const QString& title,
                                                  const QString& defaultText) {
    record({"input", prompt + "\n" + defaultText, title, Icon::None, Buttons::OkCancel});
    if (m_texts.empty()) return std::nullopt;
    // A queued nullopt is used up and cancels the prompt, while a queued empty string is returned
    // as entered text. The text is copied out before pop_front destroys it.
    const bool given = m_texts.front().has_value();
    const QString text = given ? *m_texts.front() : QString();
    m_texts.pop_front();
    if (!given) return std::nullopt;
    return text;
}

void ScriptedDialogs::record(Shown shown) {
    // The callback gets the local copy, not the stored element, so it may open another dialog or
    // call clear() without invalidating its argument.
    m_shown.push_back(shown);
    if (m_whenShown) m_whenShown(shown);
}

std::optional<std::filesystem::path> ScriptedDialogs::nextPath(const QString& kind,
                                                               const QString& title,
                                                               const std::filesystem::path& start,
                                                               const QStringList& filters) {
    record({kind, {}, title, Icon::None, Buttons::OkCancel, start, filters});
    // All three pickers share this queue, so paths must be queued in the order the pickers open,
    // whatever their kind.
    if (m_paths.empty()) return std::nullopt;
    auto p = m_paths.front();
    m_paths.pop_front();
    return p;
}

std::optional<std::filesystem::path> ScriptedDialogs::pickFolder(
    const QString& title, const std::filesystem::path& start) {
    return nextPath("folder", title, start);
}

std::optional<std::filesystem::path> ScriptedDialogs::pickOpenFile(
    const QString& title, const std::filesystem::path& start, const QStringList& filters) {
    return nextPath("open", title, start, filters);
}

Answer ScriptedDialogs::reviewTable(const QString& title, const QString& text,
                                    const QStringList& columns,
                                    const std::vector<QStringList>& rows) {
    // Keeps the cells apart instead of joining them into text as the base class does.
    Shown shown{"table", text, title, Icon::Question, Buttons::OkCancel};
    shown.columns = columns;
    shown.rows = rows;
    record(std::move(shown));
    if (m_answers.empty()) return Answer::Ok;
    const Answer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

std::optional<std::filesystem::path> ScriptedDialogs::pickSaveFile(
    const QString& title, const std::filesystem::path& start, const QStringList& filters) {
    return nextPath("save", title, start, filters);
}

}  // namespace tsm::platform
