#include "WriteMarkedFields.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "MpegAudio.h"
#include "base/Numeric.h"
#include "metadata/SaveStages.h"
#include "metadata/TagFile.h"
#include "metadata/clsID3v1.h"
#include "metadata/clsID3v2.h"

namespace tsm::editor {

namespace fs = std::filesystem;

// The last three characters decide, without a dot: "SONG.MP3" passes, and so does "mp3" by itself.
bool isBatchMp3(std::string_view text) {
    if (text.size() < 3) return false;
    std::string tail(text.substr(text.size() - 3));
    // std::tolower is undefined for negative values, which a plain char can hold for bytes of
    // UTF-8 text; the unsigned char parameter prevents that.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return tail == "mp3";
}

namespace {

// What became of one file.
struct FileOutcome {
    std::optional<std::string> failure;  // the first failure's words
    bool written = false;                // both stages ran and did not fail
    int fields = 0;                      // of text whose encoding was fixed
};

std::string given(const std::optional<std::string>& value, std::string own) {
    return value ? *value : std::move(own);
}

// The number a track or disc text begins with; nullopt when it begins with none.
std::optional<long> leadingNumber(std::string_view text) {
    text = trimBlanks(text);
    std::size_t digits = 0;
    while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0) return std::nullopt;
    return std::stol(std::string(text.substr(0, digits)));
}

// A track or disc number given, or the file's own text where that begins with the same number.
std::string givenNumber(const std::optional<std::string>& value, std::string own, bool keepSame) {
    if (value && keepSame && leadingNumber(*value) && leadingNumber(*value) == leadingNumber(own))
        return own;
    return given(value, std::move(own));
}

bool writesTag(TagWrite write, bool has, bool anyGiven) {
    return write == TagWrite::Write || (write == TagWrite::Keep && (has || anyGiven));
}

// One file: its ID3v2 stage, then its ID3v1 stage. Without an edit (`fixOnly`), the ID3v2 text
// other programs misread is written anew (a file without any is left as it is), and a file keeps
// its tags as they are, ID3v1 record or none.
FileOutcome writeFile(const fs::path& file, const FileEdit* edit) {
    FileOutcome out;
    const bool fixOnly = edit == nullptr;
    static const FileEdit kNoEdit;
    const FileEdit& e = fixOnly ? kNoEdit : *edit;
    const FieldValues& f = e.values;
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
    const bool writeV2 = fixOnly || writesTag(e.tags[0], r.HasID3V2f(), f.any(0));
    clsID3v2 w;
    w.set_fixTextEncoding(fixOnly);
    w.set_tTrack(givenNumber(f.track[0], r.tTrack(), e.sameNumberKeepsOwn));
    w.set_tTitle(given(f.title[0], r.tTitle()));
    // The file's own picture, kept as it is: handed over as it was read, so that a batch writes
    // no picture files into the temporary folder.
    w.takePictureOf(r);
    w.set_iText(given(f.lyrics, r.iText()));
    w.set_tYear(given(f.year[0], r.tYear()));
    w.set_tArtist(given(f.artist[0], r.tArtist()));
    w.set_tAlbum(given(f.album[0], r.tAlbum()));
    w.set_tGenreUser(given(f.genreUser, r.tGenreUser()));
    w.set_nGenreStandart(f.genre[0].value_or(r.nGenreStandart()));
    w.set_cComment(given(f.comment[0], r.cComment()));
    w.set_tComposer(given(f.composer, r.tComposer()));
    w.set_tOriginal(given(f.original, r.tOriginal()));
    w.set_tCopyright(given(f.copyright, r.tCopyright()));
    w.set_wUrl(given(f.url, r.wUrl()));
    w.set_tEncoded(given(f.encoded, r.tEncoded()));
    w.set_tAlbumArtist(given(f.albumArtist, r.tAlbumArtist()));
    w.set_tDisc(givenNumber(f.disc, r.tDisc(), e.sameNumberKeepsOwn));
    const Result<void> stage1 = writeV2 ? w.Save() : w.SaveWithoutTag();

    clsID3v1 v;
    v.set_FileName(currentTagFile());
    const bool writeV1 = fixOnly ? v.HasID3V1f() : writesTag(e.tags[1], v.HasID3V1f(), f.any(1));
    v.set_sTitle(given(f.title[1], v.sTitle()));
    v.set_sTrack(givenNumber(f.track[1], v.sTrack(), e.sameNumberKeepsOwn));
    v.set_tYear(given(f.year[1], v.tYear()));
    v.set_sArtist(given(f.artist[1], v.sArtist()));
    v.set_sAlbum(given(f.album[1], v.sAlbum()));
    v.set_sGenre(f.genre[1].value_or(v.sGenre()));
    v.set_sComment(given(f.comment[1], v.sComment()));
    const Result<void> stage2 = writeV1 ? v.Save() : v.SaveWithoutTag();
    if (!stage1.ok())
        out.failure = stage1.error().description;
    else if (!stage2.ok())
        out.failure = stage2.error().description;
    out.written = !out.failure;
    return out;
}

// The loop of the batches over the list's items. `editOf` gives an item's edit, nullptr for the
// fix of the text encoding.
template <typename EditOf>
BatchSummary runBatch(const std::vector<BatchItem>& items, const fs::path& source, EditOf editOf,
                      ProgressObserver& progress, const std::atomic<bool>* cancel) {
    BatchSummary summary;
    summary.total = static_cast<int>(items.size());
    if (!source.empty()) summary.folder = source.parent_path();
    // The files saved in place are flushed together, a folder's worth at a time.
    save::Batch batch;
    // The fields fixed in each file written, until its held save has finished.
    std::map<fs::path, int> fieldsOf;
    for (std::size_t i = 0; i < items.size(); ++i) {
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
        FileOutcome outcome = writeFile(item.key, editOf(i));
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

bool FieldValues::any(std::size_t element) const {
    const bool common = artist[element] || album[element] || title[element] || year[element] ||
                        track[element] || comment[element] || genre[element];
    if (element == 1) return common;
    return common || genreUser || composer || original || copyright || url || encoded ||
           albumArtist || disc || lyrics;
}

FileEdit markedFields(const EditorControls& c, const Marks& m) {
    FileEdit edit;
    edit.tags = {TagWrite::Write, TagWrite::Write};
    FieldValues& f = edit.values;
    auto mark = [](bool marked, const std::string& value) {
        return marked ? std::optional<std::string>(value) : std::nullopt;
    };
    for (std::size_t i = 0; i < 2; ++i) {
        f.year[i] = mark(m.cYear[i], c.txtYear[i]);
        f.artist[i] = mark(m.cArtist[i], c.txtArtist[i]);
        f.album[i] = mark(m.cAlbum[i], c.txtAlbum[i]);
        f.comment[i] = mark(m.cComment[i], c.txtComment[i]);
        if (m.cGenre[i]) f.genre[i] = c.cboGenre[i];
    }
    f.genreUser = mark(m.cUserGenre, c.txtGenre);
    f.composer = mark(m.cComposer, c.txtComposer);
    f.original = mark(m.cOriginal, c.txtOriginal);
    f.copyright = mark(m.cCopyright, c.txtCopyright);
    f.url = mark(m.cUrl, c.txtUrl);
    f.encoded = mark(m.cEncoded, c.txtEncoded);
    f.albumArtist = mark(m.cAlbumArtist, c.txtAlbumArtist);
    f.disc = mark(m.cDisc, c.txtDisc);
    return edit;
}

BatchSummary WriteMarkedFields(const std::vector<BatchItem>& items, const fs::path& source,
                               const EditorControls& controls, const Marks& marks,
                               ProgressObserver& progress, const std::atomic<bool>* cancel) {
    const FileEdit edit = markedFields(controls, marks);
    return runBatch(
        items, source, [&edit](std::size_t) { return &edit; }, progress, cancel);
}

BatchSummary FixTextEncoding(const std::vector<BatchItem>& items, ProgressObserver& progress,
                             const std::atomic<bool>* cancel) {
    return runBatch(
        items, {}, [](std::size_t) -> const FileEdit* { return nullptr; }, progress, cancel);
}

BatchSummary WriteFieldValues(const std::vector<BatchItem>& items,
                              const std::vector<FileEdit>& edits, ProgressObserver& progress,
                              const std::atomic<bool>* cancel) {
    if (edits.empty() || (edits.size() != 1 && edits.size() != items.size())) {
        BatchSummary none;
        none.total = static_cast<int>(items.size());
        return none;
    }
    BatchSummary summary = runBatch(
        items, {}, [&edits](std::size_t i) { return &edits[edits.size() == 1 ? 0 : i]; }, progress,
        cancel);
    if (!items.empty() && std::all_of(items.begin(), items.end(), [&](const BatchItem& item) {
            return item.key.parent_path() == items.front().key.parent_path();
        }))
        summary.folder = items.front().key.parent_path();
    return summary;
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
    if (summary.written == 0 && summary.failed.empty() && !summary.cancelled && !fixed) return text;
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
