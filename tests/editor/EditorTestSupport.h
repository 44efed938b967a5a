#pragma once
// Shared parts of the tag editor's tests: the editor's controls as named texts, so that a test
// can say which of them a step may change; songs built in code whose tags hold a given set of
// control values (ID3v2.3 in UTF-16, an ID3v1.1 record) around silent frames or lame's audio;
// the audio between a file's tags; and mutagen's reading of one frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "editor/EditorFields.h"
#include "editor/WriteMarkedFields.h"
#include "metadata/PeerSupport.h"
#include "support/TestSupport.h"

namespace tsm::editor::test {

using nlohmann::json;
// The helpers of the other test folders that every editor test uses.
using tsm::test::bytesEqual;
using tsm::test::readFile;
using tsm::test::writeFile;
using tsm::test::peers::hexString;
using tsm::test::peers::mutagenView;
using tsm::test::peers::pictureBytes;

// Every control value as text, named after its control: "chkid2", "txtTitle[1]",
// "cboGenre[0]", "txtGenre", ...
using Field = std::pair<std::string, std::string>;
std::vector<Field> fieldsOf(const EditorControls& c);
// `base` with the named controls taken from `from`: what a step that changes only those
// controls should give.
std::vector<Field> withFieldsFrom(const EditorControls& base, const EditorControls& from,
                                  const std::vector<std::string>& names);
// Each control compared on its own, so that a failure names the control.
void expectSameFields(const std::vector<Field>& want, const std::vector<Field>& got);

// Frame payloads; text in UTF-16 with a byte-order mark, ISO-8859-1 where the frame wants it.
Bytes commentPayload(std::string_view description, std::string_view text);
Bytes lyricsPayload(std::string_view text);
Bytes urlPayload(std::string_view url);
Bytes picturePayload(std::string_view mime, int type, std::string_view description, ByteView data);
Bytes userTextPayload(std::string_view description, std::string_view value);
Bytes privatePayload(std::string_view owner, ByteView data);

// What a song file holds. `values` are the controls as the editor should show the file:
// chkid2 and chkid1 say which tags it has, an empty value is a frame left out. The ID3v1 text is
// encoded in the tag code page.
struct Song {
    EditorControls values;
    std::string genreFrame;  // the TCON text as stored; empty: composed from the values
    int v1GenreByte = -1;    // the ID3v1 genre byte; -1: the byte of values.cboGenre[1]
    Bytes picture;           // the front cover; empty: no APIC
    std::string pictureDescription = "Front";
    std::vector<Bytes> extraFrames;  // ID3v2.3 frames the editor does not show
};
Bytes songBytes(const Song& song, ByteView audio);
void writeSong(const std::filesystem::path& file, const Song& song, ByteView audio);

// Twenty silent frames of MPEG-1 Layer III, 128 kbit/s, 44.1 kHz.
Bytes silentAudio();
// lame's two seconds of CBR audio (PeerSupport's kPlainCbr), read once; empty, with a failure
// added, when lame is missing or fails.
const Bytes& lameAudio();
// The file's bytes after its ID3v2 tag and before its ID3v1 record.
Bytes audioOf(const std::filesystem::path& file);

// The editor's values of a song with every field set: the words marked by `who`, the numbers
// (year, track, genres) by `n` from 0 to 100, and the ID3v1 fields short enough to fit their
// record.
EditorControls everyField(std::string_view who, int n = 0);

// The boxes as the editor shows the file once it is loaded; no current tag file afterwards. A
// failure added when it cannot be loaded.
EditorControls loadedControls(const std::filesystem::path& file);
// The files as items of the batch, with their names.
std::vector<BatchItem> batchItems(const std::vector<std::filesystem::path>& files);

// mutagen's reading of one frame: `where` is "id3v2" or "id3v1", `key` mutagen's key of the
// frame ("TPE1", "COMM:Made by Tunesmith:eng", "WXXX:", ...). The texts joined with "/", the
// address of a URL frame; nullopt when the tag or the frame is missing.
std::optional<std::string> peerText(const json& view, std::string_view where,
                                    const std::string& key);

// Skips the test without lame or without mutagen for /usr/bin/python3.
#define TSM_NEEDS_PEERS()                                                                   \
    do {                                                                                    \
        if (!::tsm::test::haveCommand("lame")) GTEST_SKIP() << "needs lame (package lame)"; \
        if (!::tsm::test::peers::haveMutagen())                                             \
            GTEST_SKIP() << "needs mutagen for /usr/bin/python3 (python3-mutagen)";         \
    } while (false)

}  // namespace tsm::editor::test
