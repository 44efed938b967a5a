#pragma once
// Files tagged as other programs leave them, for the tests that save them and read them back:
// tags written by mutagen, eyeD3, id3v2 (id3lib), ffmpeg and kid3-cli on lame's audio, and bytes
// made by hand where no peer writes them (two ID3v2 tags in a row, APEv2 and Lyrics3 tags before
// the ID3v1 record, genre texts and ID3v1 records of every kind). And the program's save of such a
// file with one change, as the editor makes it.
//
// Each fixture is made afresh by its program into the path given. A peer that is missing is a
// test failure naming its Debian package, never a skip: CI installs them all.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "PeerSupport.h"

namespace tsm::test::peers {

struct WildFixture {
    const char* name;
    const char* maker;  // the program that writes its tags, or "hand" for bytes made in code
    bool v2, v1;        // the tags it holds: an ID3v2 tag at the start, an ID3v1 record at the end
    // Writes the file (lame's audio, then the maker's tags); false, with a failure added, when
    // it cannot.
    bool (*make)(const std::filesystem::path& file);
    const char* holds;  // what the tags hold that a save must keep, for the reader of a failure
    // The tag between the audio and the ID3v1 record: "APEv2", "Lyrics3v2", or none.
    const char* trailer = nullptr;
};

const std::vector<WildFixture>& wildFixtures();
// The fixture of that name; a failure and nullptr when there is none.
const WildFixture* wildFixture(std::string_view name);
bool makeWildFixture(std::string_view name, const std::filesystem::path& file);

// A change made in the editor before Save: `change` edits the values read from the file, and a
// tag can be switched off. A tag the file does not have stays away.
struct EditorChange {
    std::function<void(TagValues&, V1Values&)> change;
    bool removeV2 = false, removeV1 = false;
};
// Reads the file as the editor loads it, makes the change and saves it as the editor does.
::testing::AssertionResult saveWithChange(const std::filesystem::path& file,
                                          const EditorChange& edit);

}  // namespace tsm::test::peers
