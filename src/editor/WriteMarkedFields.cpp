#include "WriteMarkedFields.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "MpegAudio.h"
#include "metadata/SaveStages.h"
#include "metadata/TagFile.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

namespace tsm::editor {

namespace fs = std::filesystem;

bool isBatchMp3(std::string_view text) {
    if (text.size() < 3) return false;
    std::string tail(text.substr(text.size() - 3));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return tail == "mp3";
}

namespace {

template <typename T>
const T& pick(bool marked, const T& control, const T& own) {
    return marked ? control : own;
}

// What became of one file.
struct FileOutcome {
    std::optional<std::string> failure;  // the first failure's words
    bool written = false;                // both stages ran and did not fail
    int fields = 0;                      // of text whose encoding was fixed
};

// One file: its ID3v2 stage, then its ID3v1 stage. `fixOnly`: no mark counts; the ID3v2 text
// other programs misread is written anew (a file without any is left as it is), and a file
// keeps its tags as they are, ID3v1 record or none.
FileOutcome writeFile(const fs::path& file, const EditorControls& c, const Marks& m,
                      bool fixOnly) {
    FileOutcome out;
    clsID3v2 r;
    // A file that cannot be read goes no further: its own values are not known.
    if (auto read = r.set_FileName(file); !read.ok()) {
        out.failure = read.error().description;
        return out;
    }
    // Only MPEG audio is tagged. Named among the failures at the end, rather than shown as each
    // one is met.
    if (auto refusal = notMpegAudio(file, r)) {
        out.failure = refusal->textEnglish;
        return out;
    }
    if (fixOnly) {
        out.fields = static_cast<int>(r.misreadFields().size());
        if (!r.HasID3V2f() || out.fields == 0) return out;
    }
    clsID3v2 w;
    w.set_fixTextEncoding(fixOnly);
    w.set_tTrack(r.tTrack());
    w.set_tTitle(r.tTitle());
    // The file's own picture, kept as it is: handed over as it was read, so that a batch writes
    // no picture files into the temporary folder.
    w.takePictureOf(r);
    w.set_iText(r.iText());
    w.set_tYear(pick(m.cYear[0], c.txtYear[0], r.tYear()));
    w.set_tArtist(pick(m.cArtist[0], c.txtArtist[0], r.tArtist()));
    w.set_tAlbum(pick(m.cAlbum[0], c.txtAlbum[0], r.tAlbum()));
    w.set_tGenreUser(pick(m.cUserGenre, c.txtGenre, r.tGenreUser()));
    w.set_nGenreStandart(m.cGenre[0] ? c.cboGenre[0] : r.nGenreStandart());
    w.set_cComment(pick(m.cComment[0], c.txtComment[0], r.cComment()));
    w.set_tComposer(pick(m.cComposer, c.txtComposer, r.tComposer()));
    w.set_tOriginal(pick(m.cOriginal, c.txtOriginal, r.tOriginal()));
    w.set_tCopyright(pick(m.cCopyright, c.txtCopyright, r.tCopyright()));
    w.set_wUrl(pick(m.cUrl, c.txtUrl, r.wUrl()));
    w.set_tEncoded(pick(m.cEncoded, c.txtEncoded, r.tEncoded()));
    const Result<void> stage1 = w.Save();

    clsID3v1 v;
    v.set_FileName(currentTagFile());
    const bool keepV1 = !fixOnly || v.HasID3V1f();
    v.set_sTitle(v.sTitle());
    v.set_sTrack(v.sTrack());
    v.set_tYear(pick(m.cYear[1], c.txtYear[1], v.tYear()));
    v.set_sArtist(pick(m.cArtist[1], c.txtArtist[1], v.sArtist()));
    v.set_sAlbum(pick(m.cAlbum[1], c.txtAlbum[1], v.sAlbum()));
    v.set_sGenre(m.cGenre[1] ? c.cboGenre[1] : v.sGenre());
    v.set_sComment(pick(m.cComment[1], c.txtComment[1], v.sComment()));
    const Result<void> stage2 = keepV1 ? v.Save() : v.SaveWithoutTag();
    if (!stage1.ok())
        out.failure = stage1.error().description;
    else if (!stage2.ok())
        out.failure = stage2.error().description;
    out.written = !out.failure;
    return out;
}

// The loop of both batches over the list's items.
BatchSummary runBatch(const std::vector<BatchItem>& items, const fs::path& source,
                      const EditorControls& controls, const Marks& marks, bool fixOnly,
                      rename::RenameObserver& progress, const std::atomic<bool>* cancel) {
    BatchSummary summary;
    summary.total = static_cast<int>(items.size());
    if (!source.empty()) summary.folder = source.parent_path();
    // The files saved in place are flushed together, a folder's worth at a time.
    save::Batch batch;
    std::vector<fs::path> toRead;
    std::vector<std::size_t> readIndex(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        readIndex[i] = toRead.size();
        if (items[i].key != source && isBatchMp3(items[i].text)) toRead.push_back(items[i].key);
    }
    // The fields fixed in each file written, until its held save has finished.
    std::map<fs::path, int> fieldsOf;
    TagReadAhead readAhead(std::move(toRead));
    for (std::size_t i = 0; i < items.size(); ++i) {
        readAhead.reached(readIndex[i]);
        if (cancel && cancel->load()) {
            summary.cancelled = true;
            break;
        }
        const BatchItem& item = items[i];
        progress.fileBar(1, summary.total, static_cast<int>(i) + 1);
        progress.fileText(item.text);
        ++summary.handled;
        if (item.key == source || !isBatchMp3(item.text)) {
            ++summary.skipped;
            continue;
        }
        FileOutcome outcome = writeFile(item.key, controls, marks, fixOnly);
        if (outcome.failure) {
            summary.failed.push_back({item.key, std::move(*outcome.failure)});
        } else if (outcome.written) {
            ++summary.written;
            summary.fields += outcome.fields;
            fieldsOf[item.key] = outcome.fields;
        } else {
            ++summary.unchanged;
        }
    }
    batch.finish();
    for (save::Batch::Failure& f : batch.takeFailures()) {
        --summary.written;
        summary.fields -= fieldsOf[f.file];
        summary.failed.push_back({std::move(f.file), std::move(f.error.description)});
    }
    setCurrentTagFile({});
    return summary;
}

}  // namespace

BatchSummary WriteMarkedFields(const std::vector<BatchItem>& items, const fs::path& source,
                               const EditorControls& controls, const Marks& marks,
                               rename::RenameObserver& progress, const std::atomic<bool>* cancel) {
    return runBatch(items, source, controls, marks, false, progress, cancel);
}

BatchSummary FixTextEncoding(const std::vector<BatchItem>& items,
                             rename::RenameObserver& progress, const std::atomic<bool>* cancel) {
    return runBatch(items, {}, EditorControls{}, Marks{}, true, progress, cancel);
}

std::string completionText(const BatchSummary& summary, std::string_view language, bool fixed) {
    const bool ru = language != "English";
    std::string text = "Готово";
    if (summary.cancelled)
        text = ru ? "Прервано после " + std::to_string(summary.handled) + " из " +
                        std::to_string(summary.total)
                  : "Cancelled after " + std::to_string(summary.handled) + " of " +
                        std::to_string(summary.total);
    if (!summary.folder.empty())
        text += (ru ? "\nПапка: " : "\nFolder: ") + summary.folder.string();
    if (summary.written == 0 && summary.failed.empty() && !summary.cancelled && !fixed)
        return text;
    text += "\n";
    if (fixed)
        text += ru ? "Исправлена кодировка полей: " + std::to_string(summary.fields) +
                         ", файлов: " + std::to_string(summary.written)
                   : "Text encoding fixed: " + std::to_string(summary.fields) + " fields in " +
                         std::to_string(summary.written) + " files";
    else
        text += (ru ? "Записано файлов: " : "Files written: ") + std::to_string(summary.written);
    if (summary.failed.empty()) return text;
    constexpr std::size_t kShown = 10;
    text += "\n";
    text += (ru ? "Не удалось записать: " : "Could not write: ") +
            std::to_string(summary.failed.size());
    for (std::size_t i = 0; i < summary.failed.size() && i < kShown; ++i)
        text += "\n" + summary.failed[i].file.filename().string();
    if (summary.failed.size() > kShown)
        text += ru ? "\n…и ещё " + std::to_string(summary.failed.size() - kShown)
                   : "\n…and " + std::to_string(summary.failed.size() - kShown) + " more";
    return text;
}

}  // namespace tsm::editor
