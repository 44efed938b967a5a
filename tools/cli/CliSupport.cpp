/*
 * Supplies the commands with message output, tag reading, argument parsing and reports on
 * interrupted saves. StreamSink and ScopedCodePage change process-wide settings and undo that in
 * their destructors, so they must live as long as the work they cover. ArgumentCursor's methods
 * share one position: isOption() and value() refer to the argument next() gave last.
 * InterruptedSaves recovers a folder through the journal and passes the outcome to reportRecovery.
 */
#include "CliSupport.h"

#include <cstdlib>

#include "base/Unicode.h"

namespace tsm::cli {

bool russianFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first non-empty variable decides alone: LC_ALL=C with LANG=ru_RU.UTF-8 gives false.
        if (value && *value) return std::string_view(value).starts_with("ru");
    }
    return false;
}

StreamSink::StreamSink(std::ostream& err, bool russian) : m_err(err), m_russian(russian) {
    setMessageSink(this);
}

StreamSink::~StreamSink() {
    setMessageSink(nullptr);
}

void StreamSink::show(const Message& message) {
    ++m_count;
    const std::string& text = m_russian ? message.textRussian : message.textEnglish;
    m_err << message.title << ": ";
    // Drops a CR only when an LF follows, and that LF is printed on the next pass; a lone CR
    // stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text.compare(i, 2, "\r\n") != 0) m_err << text[i];
    m_err << '\n';
}

// The page is remembered even when no id is given, so the destructor also undoes a change made by
// other code meanwhile.
ScopedCodePage::ScopedCodePage(std::optional<CodePageId> id) : m_previous(tagCodePage().id()) {
    if (id) setTagCodePage(*id);
}

ScopedCodePage::~ScopedCodePage() {
    setTagCodePage(m_previous);
}

// The order matters: the MPEG search starts where the ID3v2 tag just read says. A failed or
// fruitless search is no error and only leaves mpegFound false.
Result<void> readAsEditor(const std::filesystem::path& path, FileTags& tags) {
    if (auto read = tags.v2.set_FileName(path); !read.ok()) return read;
    tags.v1.set_FileName(path);
    if (tags.v1.readError()) return *tags.v1.readError();
    const std::int64_t start = tags.v2.streamSearchStart();
    const auto found = tags.mpeg.LoadHeader(path, start);
    tags.mpegFound = found.ok() && *found;
    return {};
}

void forgetCurrentFile() {
    (void)clsID3v2().set_FileName("");
}

std::string validUtf8(std::string_view text) {
    return unicode::encodeUtf8(unicode::decodeUtf8(text));
}

std::optional<std::string> ArgumentCursor::next() {
    while (!atEnd()) {
        const std::string& arg = m_args[m_index++];
        // Only the first "--" is swallowed; a second one is returned as an operand.
        if (!m_optionsEnded && arg == "--") {
            m_optionsEnded = true;
            continue;
        }
        return arg;
    }
    return std::nullopt;
}

bool ArgumentCursor::isOption(const std::string& arg) const {
    // Called right after next(): an argument read after "--" is never an option.
    return !m_optionsEnded && arg.size() > 1 && arg[0] == '-';
}

std::string ArgumentCursor::optionName(const std::string& arg) {
    // Without "=", find gives npos and substr returns the whole argument.
    return arg.substr(0, arg.find('='));
}

// "--name=a=b" gives "a=b" and "--name=" gives an empty string, not nullopt. Otherwise the next
// argument is consumed whatever it looks like, even one that begins with "-".
std::optional<std::string> ArgumentCursor::value(const std::string& arg) {
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) return arg.substr(eq + 1);
    if (atEnd()) return std::nullopt;
    return m_args[m_index++];
}

// Looks at the raw arguments without knowing which options take values, so a "-h" meant as a value
// also counts.
bool asksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "-h" || arg == "--help") return true;
    }
    return false;
}

int usageError(std::ostream& err, std::string_view command, std::string_view message) {
    err << kProgramName << ": " << message << '\n'
        << "Run '" << kProgramName << (command.empty() ? "" : " ") << command
        << " --help' for help.\n";
    return kExitUsage;
}

void reportRecovery(std::ostream& err, const journal::Recovery& recovery, bool russian) {
    if (recovery.empty()) return;
    std::string text;
    // Adds one group of file names, with a blank line between groups; an empty group leaves no
    // heading.
    auto add = [&](std::string_view heading, const std::vector<std::filesystem::path>& files) {
        if (files.empty()) return;
        if (!text.empty()) text += "\n\n";
        text += heading;
        for (const std::filesystem::path& f : files) text += "\n" + f.filename().string();
    };
    add(russian ? "Сохранение этих файлов было прервано; они восстановлены такими, какими были "
                  "до него:"
                : "Saving these files was interrupted; they were restored as they were before:",
        recovery.restored);
    add(russian ? "Сохранение этих файлов было прервано, но с тех пор их изменила другая "
                  "программа; они оставлены как есть:"
                : "Saving these files was interrupted, but another program has changed them "
                  "since; they were left as they are:",
        recovery.changed);
    add(russian ? "Эти журналы сохранения оставлены как есть: их записали не сохранения этого "
                  "пользователя, и по ним ничего не восстанавливается:"
                : "These save journals were left as they are: they were not written by this "
                  "user's saves, and nothing is restored from them:",
        recovery.untrusted);
    // File names can be arbitrary bytes, so the whole text is made valid UTF-8 before printing.
    err << kProgramName << ": " << validUtf8(text) << '\n';
}

void InterruptedSaves::settleFolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    // A bare name such as "song.mp3" has an empty parent path, which means the current folder.
    if (folder.empty()) folder = ".";
    // Folders are compared as written, so "music" and "./music" count as two. The folder is marked
    // before recovery runs, so it is not tried again.
    if (!m_settled.insert(folder).second) return;
    reportRecovery(m_err, journal::recoverFolder(folder), m_russian);
}

}  // namespace tsm::cli
