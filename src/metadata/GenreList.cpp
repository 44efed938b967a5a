/*
 * Turns genre positions into names, labels and ID3v1 bytes, and back. One constant holds the
 * names; the first call that needs them splits it into a list kept for the rest of the program,
 * and name lookups in both directions read that list. The byte conversions are plain arithmetic
 * and do not touch it.
 */
#include "GenreList.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tsm {

namespace {

// The order is the data: an entry's index is its position, so "Blues" is 1. Inserting or moving a
// name would shift the genres after it.
constexpr std::string_view kGenres =
    "                                                                     "
    "|Blues|Classic Rock|Country|Dance|Disco|Funk|Grunge|Hip-Hop|Jazz|Metal|New Age|Oldies|Other"
    "|Pop|R&B|Rap|Reggae|Rock|Techno|Industrial|Alternative|Ska|Death Metal|Pranks|Soundtrack"
    "|Euro-Techno|Ambient|Trip Hop|Vocal|Jazz+Funk|Fusion|Trance|Classical|Instrumental|Acid"
    "|House|Game|Sound Clip|Gospel|Noise|Alt. Rock|Bass|Soul|Punk|Space|Meditative"
    "|Instrumental Pop|Instrumental Rock|Ethnic|Gothic|Darkwave|Techno-Industrial|Electronic"
    "|Pop-Folk|Eurodance|Dream|Southern Rock|Comedy|Cult|Gangsta Rap|Top 40|Christian Rap"
    "|Pop/Punk|Jungle|Native American|Cabaret|New Wave|Phychedelic|Rave|Showtunes|Trailer"
    "|Lo-Fi|Tribal|Acid Punk|Acid Jazz|Polka|Retro|Musical|Rock & Roll|Hard Rock|Folk"
    "|Folk/Rock|National Folk|Swing|Fast-Fusion|Bebob|Latin|Revival|Celtic|Blue Grass"
    "|Avantegarde|Gothic Rock|Progressive Rock|Psychedelic Rock|Symphonic Rock|Slow Rock"
    "|Big Band|Chorus|Easy Listening|Acoustic|Humour|Speech|Chanson|Opera|Chamber Music"
    "|Sonata|Symphony|Booty Bass|Primus|Porn Groove|Satire|Slow Jam|Club|Tango|Samba|Folklore"
    "|Ballad|power Ballad|Rhythmic Soul|Freestyle|Duet|Punk Rock|Drum Solo|A Capella"
    "|Euro-House|Dance Hall|Goa|Drum & Bass|Club-House|Hardcore|Terror|indie|Brit Pop"
    "|Negerpunk|Polsk Punk|Beat|Christian Gangsta Rap|Heavy Metal|Black Metal|Crossover"
    "|Comteporary Christian|Christian Rock|Merengue|Salsa|Trash Metal|Anime|JPop|Synth Pop";

std::vector<std::string> splitGenres() {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = kGenres.find('|', start);
        // For the last entry bar is npos, and substr cuts the overlong count at the end of the
        // constant, so "Synth Pop" is added before the loop ends.
        out.emplace_back(kGenres.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because this form of std::equal reads as many characters of b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::span<const std::string> genreList() {
    // Built once and not changed afterwards, so spans and views into it stay valid.
    static const std::vector<std::string> list = splitGenres();
    return list;
}

std::string_view genreName(int position) {
    if (position < 1 || position >= kGenreCount) return {};
    return genreList()[static_cast<std::size_t>(position)];
}

std::optional<int> genrePositionByName(std::string_view name) {
    const auto list = genreList();
    // Starts at 1 so that the blank entry cannot match.
    for (int p = 1; p < kGenreCount; ++p)
        if (equalsIgnoringCase(list[static_cast<std::size_t>(p)], name)) return p;
    return std::nullopt;
}

int genrePositionFromByte(std::uint8_t byte) {
    return byte == 255 ? 0 : byte + 1;
}

std::uint8_t genreByteFromPosition(int position) {
    if (position < 1 || position > 255) return 255;
    return static_cast<std::uint8_t>(position - 1);
}

std::string genreLabel(int position) {
    // Position 149 gives "(148)" and 256 gives "(255)".
    if (position >= kGenreCount && position <= kMaxGenrePosition)
        return "(" + std::to_string(position - 1) + ")";
    return std::string(genreName(position));
}

}  // namespace tsm
