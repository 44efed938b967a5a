/*
 * Cuts a file name at the mask's separator and deals the pieces out to the mask's fields by
 * dynamic programming. NameMask::of prepares fields and separator; SplitName then drops the
 * extension, cuts, refuses hopeless part counts early, fills a table from the last field back to
 * the first and walks it forwards to read the one best way. Both passes list a field's choices
 * through the same lambda, `takes`, so they agree on what fits. splitReason words the outcome from
 * the `why` and the counts left in the result.
 */
#include "SplitName.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>

#include "base/Numeric.h"

namespace tsm::rename {

namespace {

enum class Kind { Number, Stream, Text };

// Text is the fallback: a Field value not named here may take several parts and must have a value.
Kind kindOf(Field field) {
    if (field == Field::Track || field == Field::Disc || field == Field::Year) return Kind::Number;
    if (isStreamField(field)) return Kind::Stream;
    return Kind::Text;
}

bool allDigits(std::string_view text) {
    // all_of holds for an empty range, so emptiness is tested apart.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number a part gives the field, or nothing when it is no number of that field.
std::optional<std::string> numberOf(Field field, std::string_view part) {
    if (!allDigits(part)) return std::nullopt;
    if (field == Field::Year) {
        if (part.size() != 4) return std::nullopt;
        return std::string(part);
    }
    // The length is tested before zeros are dropped, so "0005" is refused although "005" gives
    // "5".
    if (part.size() > 3) return std::nullopt;
    // For "000" the search finds nothing and min picks index 2, which keeps one "0"; for "05" it
    // picks 1 and gives "5".
    const std::size_t zeros = std::min(part.find_first_not_of('0'), part.size() - 1);
    return std::string(part.substr(zeros));
}

std::string_view withoutExtension(std::string_view name) {
    constexpr std::string_view kExtension = ".mp3";
    // Without this test the subtraction below would wrap for a name shorter than the extension.
    if (name.size() < kExtension.size()) return name;
    const std::string_view tail = name.substr(name.size() - kExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(tail[i]))) != kExtension[i])
            return name;
    return name.substr(0, name.size() - kExtension.size());
}

}  // namespace

NameMask NameMask::of(const MaskModel& mask, const MaskSource& source) {
    NameMask out;
    for (Field f : slotFields(mask, source))
        if (f != Field::Empty) out.fields.push_back(f);
    out.separator = maskSeparator(mask, source);
    return out;
}

NameSplit SplitName(std::string_view name, const NameMask& mask) {
    NameSplit out;
    const std::vector<Field>& fields = mask.fields;
    // Set before any early return, since splitReason prints it; `parts` stays 0 until the name has
    // been cut.
    out.fields = static_cast<int>(fields.size());
    if (fields.empty()) {
        out.why = NameSplit::Why::NoFields;
        return out;
    }
    const std::string_view stem = withoutExtension(name);
    const std::string& sep = mask.separator;
    // A single field needs no separator: the whole stem is its one piece.
    if (sep.empty() && fields.size() > 1) {
        out.why = NameSplit::Why::NoSeparator;
        return out;
    }
    // The pieces between the separators, as they stand.
    std::vector<std::string_view> pieces;
    // An empty separator must not reach the loop below: find would match at `start` each time and
    // never move on.
    if (sep.empty()) {
        pieces.push_back(stem);
    } else {
        std::size_t start = 0;
        for (std::size_t at; (at = stem.find(sep, start)) != std::string_view::npos;
             start = at + sep.size())
            pieces.push_back(stem.substr(start, at - start));
        // The rest after the last separator counts even when empty, so there is at least one
        // piece, and "A - " cut by " - " gives "A" and "".
        pieces.push_back(stem.substr(start));
    }
    const std::size_t parts = pieces.size();
    out.parts = static_cast<int>(parts);

    // The fewest pieces that can fit: number fields may be absent, the others need one each.
    // Track, Artist, Title need 2.
    std::size_t least = 0;
    bool anyText = false;
    for (Field f : fields) {
        if (kindOf(f) != Kind::Number) ++least;
        anyText = anyText || kindOf(f) == Kind::Text;
    }
    if (parts < least) {
        out.why = NameSplit::Why::TooFewParts;
        return out;
    }
    // Only a text field can take more than one piece, so without one the surplus has nowhere to
    // go.
    if (!anyText && parts > fields.size()) {
        out.why = NameSplit::Why::TooManyParts;
        return out;
    }

    // The value of pieces [from, to) joined again by the separator, without its end blanks.
    auto joined = [&](std::size_t from, std::size_t to) {
        // The pieces are views into one stem, in order, so the stretch from the first one's start
        // to the last one's end holds the original separators too. The range must not be empty.
        const char* begin = pieces[from].data();
        const char* end = pieces[to - 1].data() + pieces[to - 1].size();
        return std::string(
            trimBlanks(std::string_view(begin, static_cast<std::size_t>(end - begin))));
    };
    // Whether that value has more than blanks, without making it: a piece of more than blanks,
    // or a separator of more between two pieces.
    std::vector<std::size_t> textBefore(parts + 1, 0);
    // Running counts of the non-blank pieces, so that hasText tests a range with one comparison
    // instead of a scan.
    for (std::size_t p = 0; p < parts; ++p)
        textBefore[p + 1] = textBefore[p] + (trimBlanks(pieces[p]).empty() ? 0 : 1);
    const bool separatorText = !trimBlanks(sep).empty();
    auto hasText = [&](std::size_t from, std::size_t to) {
        return textBefore[to] > textBefore[from] || (separatorText && to - from >= 2);
    };
    // best[f][p]: of the ways in which fields f.. take pieces p.., the most number fields given
    // a piece, and how many ways give that many (counted up to 2); most -1 where none fits.
    struct Best {
        int most = -1;
        int ways = 0;
        void offer(const Best& rest, int present) {
            // The rest cannot be fitted from there, so this choice leads nowhere.
            if (rest.most < 0) return;
            const int now = rest.most + present;
            if (now > most) {
                most = now;
                ways = rest.ways;
            } else if (now == most) {
                // Two already means ambiguous; the cap keeps the count from overflowing when many
                // ways exist.
                ways = std::min(2, ways + rest.ways);
            }
        }
    };
    const std::size_t count = fields.size();
    std::vector<Best> table((count + 1) * (parts + 1));
    auto best = [&](std::size_t f, std::size_t p) -> Best& { return table[f * (parts + 1) + p]; };
    // Success is only the state with no field and no piece left. The rest of this row stays at -1,
    // which rules out ways that leave pieces over.
    best(count, parts) = {0, 1};
    auto numberAt = [&](std::size_t f, std::size_t p) {
        return p < parts ? numberOf(fields[f], trimBlanks(pieces[p])) : std::nullopt;
    };
    // The fields' ways, those of field f taking pieces [p, e) first; e == p: the field absent.
    auto takes = [&](std::size_t f, std::size_t p, auto each) {
        switch (kindOf(fields[f])) {
            case Kind::Number:
                if (numberAt(f, p)) each(p + 1, 1);
                // Absence is offered even where the piece is a number, because that number may
                // belong to a later field or begin a title.
                each(p, 0);
                break;
            case Kind::Stream:
                if (p < parts && !trimBlanks(pieces[p]).empty()) each(p + 1, 0);
                break;
            case Kind::Text:
                for (std::size_t e = p + 1; e <= parts; ++e)
                    if (hasText(p, e)) each(e, 0);
                break;
        }
    };
    // Each row reads only the row of the next field, so the last field comes first.
    for (std::size_t f = count; f-- > 0;)
        for (std::size_t p = 0; p <= parts; ++p)
            takes(f, p,
                  [&](std::size_t e, int present) { best(f, p).offer(best(f + 1, e), present); });
    const Best& all = best(0, 0);
    if (all.most < 0) {
        // Without a blank piece, a mask with a text field can always be fitted by leaving its
        // number fields absent, so NoNumber comes only from masks without one. A blank piece is
        // reported ahead of a bad number.
        const bool empty = std::any_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
            return trimBlanks(piece).empty();
        });
        out.why = empty ? NameSplit::Why::EmptyPart : NameSplit::Why::NoNumber;
        return out;
    }
    // "1 - Song" by Disc, Track, Title has two ways that place one number, as disc 1 or as track
    // 1, so it is refused.
    if (all.ways > 1) {
        out.why = NameSplit::Why::Ambiguous;
        return out;
    }
    // The one way: each field takes the pieces that leave the rest the best.
    std::size_t p = 0;
    // The number fields still to be given a piece on the best way from here on.
    int still = all.most;
    for (std::size_t f = 0; f < count; ++f) {
        std::optional<std::pair<std::size_t, int>> chosen;
        takes(f, p, [&](std::size_t e, int present) {
            // Retakes the choice that leads to the best total. As there is just one such way, the
            // first match is the only one.
            if (!chosen && best(f + 1, e).most >= 0 && best(f + 1, e).most + present == still)
                chosen = {e, present};
        });
        if (!chosen) break;  // cannot be: a way was found
        const auto [e, present] = *chosen;
        // The e > p test comes first: an absent field has no value, and numberAt may be empty
        // there. Stream fields move `p` on but add nothing.
        if (e > p && kindOf(fields[f]) == Kind::Number)
            out.values.emplace_back(fields[f], *numberAt(f, p));
        else if (e > p && kindOf(fields[f]) == Kind::Text)
            out.values.emplace_back(fields[f], joined(p, e));
        still -= present;
        p = e;
    }
    return out;
}

std::string splitReason(const NameSplit& split, std::string_view language) {
    const bool ru = language == "Russian";
    const std::string counts = ru ? "частей имени: " + std::to_string(split.parts) +
                                        ", полей маски: " + std::to_string(split.fields)
                                  : std::to_string(split.parts) + " parts of the name, " +
                                        std::to_string(split.fields) + " fields of the mask";
    using Why = NameSplit::Why;
    // There is no default label, so a compiler can warn about an unhandled reason; the return
    // after the switch covers values outside the enumeration.
    switch (split.why) {
        case Why::Split:
            return {};
        case Why::NoFields:
            return ru ? "в маске нет полей" : "the mask has no fields";
        case Why::NoSeparator:
            return ru ? "в маске нет разделителя полей" : "the mask has no separator";
        case Why::TooFewParts:
            return (ru ? "в имени не хватает частей (" : "too few parts in the name (") + counts +
                   ")";
        case Why::TooManyParts:
            return (ru ? "в имени лишние части (" : "too many parts in the name (") + counts + ")";
        case Why::EmptyPart:
            return ru ? "в имени пустая часть" : "a part of the name is empty";
        case Why::NoNumber:
            return ru ? "на месте номера или года в имени не число"
                      : "no number where the mask has a track, disc or year";
        case Why::Ambiguous:
            return (ru ? "имя делится по маске не одним способом ("
                       : "the name splits by the mask in more than one way (") +
                   counts + ")";
    }
    return {};
}

}  // namespace tsm::rename
