// The column sort against a plain transcription of the selection sort it must imitate, on random
// entries with many equal keys, for every column and direction; the cases whose order only the
// swaps explain; and a folder of more entries than a 16-bit count holds.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/Unicode.h"
#include "browser/SortFiles.h"

namespace tsm::browser {
namespace {

// Checks SortFiles mainly by sorting copies of one list twice, with SortFiles and with a slow
// selection sort, and comparing the resulting order of paths. Names, sizes and types repeat, so
// the path is what identifies an entry. The lists end in an empty spare entry that is sorted along
// with the rest. Orders written out by hand, the header texts and one large list are checked
// without the selection sort.
FolderEntry entry(std::string name, std::uint64_t size, std::string type = "MP3 audio") {
    FolderEntry e;
    e.Name = std::move(name);
    e.Size = size;
    e.TypeName = std::move(type);
    e.Path = "/music/" + e.Name;
    return e;
}

// The selection sort as the list has always done it, O(n^2): for each position j, the first entry
// of j..n that goes before every other is swapped into j.
void referenceSort(std::vector<FolderEntry>& files, SortColumn column, SortDirection direction) {
    // Not just a flipped sign: for names the direction also changes what is compared.
    const bool up = direction == SortDirection::Ascending;
    // Strict on purpose of the rule below: equal keys give false, so the earliest of several equal
    // entries stays the best.
    auto before = [&](const FolderEntry& k, const FolderEntry& best) {
        switch (column) {
            case SortColumn::Name:
                // Ascending compares folded names and descending the plain bytes, so the two are
                // not mirror images. "alpha.mp3" precedes "Beta.mp3" both ways: folded, a comes
                // before b; by bytes, 'a' (97) is greater than 'B' (66).
                return up ? unicode::foldCase(k.Name) < unicode::foldCase(best.Name)
                          : k.Name > best.Name;
            case SortColumn::Size:
                return up ? k.Size < best.Size : k.Size > best.Size;
            case SortColumn::Type:
                return up ? k.TypeName < best.TypeName : k.TypeName > best.TypeName;
            case SortColumn::None:
                break;
        }
        return false;
    };
    if (column == SortColumn::None) return;
    for (std::size_t j = 0; j < files.size(); ++j) {
        std::size_t best = j;
        for (std::size_t k = j; k < files.size(); ++k)
            if (before(files[k], files[best])) best = k;
        // The entry pushed out of j lands where the best one was, perhaps behind entries with the
        // same key. The sort is therefore not stable, and its result depends on the order it
        // starts from.
        std::swap(files[j], files[best]);
    }
}

std::vector<std::string> paths(const std::vector<FolderEntry>& files) {
    std::vector<std::string> out;
    for (const FolderEntry& e : files) out.push_back(e.Path.string());
    return out;
}

std::vector<std::string> names(const std::vector<FolderEntry>& files) {
    std::vector<std::string> out;
    for (const FolderEntry& e : files) out.push_back(e.Name);
    return out;
}

// The click test below picks from these arrays by index, so their order sets its sequence of
// sorts. SortColumn::None is absent because it sorts nothing.
constexpr SortColumn kColumns[] = {SortColumn::Name, SortColumn::Size, SortColumn::Type};
constexpr SortDirection kDirections[] = {SortDirection::Ascending, SortDirection::Descending};

TEST(SortFiles, GivesTheSelectionSortOrderOnRandomEntriesWithManyEqualKeys) {
    // Few distinct keys, letter-case variants of one name and Cyrillic among them, so that most
    // comparisons meet equal keys and the swaps decide where they end.
    const std::vector<std::string> stems = {"a", "A", "b", "B", "Ярь", "ярь", "z", ""};
    const std::vector<std::string> types = {"MP3 audio", "JPEG image", "", "Аудио MP3"};
    std::mt19937 random(20240611);
    // With the spare entry added, the lists hold from 1 to 301 entries.
    for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 64u, 300u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<FolderEntry> files;
            for (std::size_t i = 0; i < n; ++i) {
                FolderEntry e = entry(stems[random() % stems.size()], random() % 4,
                                      types[random() % types.size()]);
                e.Path = "/music/" + std::to_string(i);  // tells equal entries apart
                files.push_back(std::move(e));
            }
            files.emplace_back();  // the spare entry
            for (SortColumn column : kColumns)
                for (SortDirection direction : kDirections) {
                    SCOPED_TRACE("n " + std::to_string(n) + " round " + std::to_string(round) +
                                 " column " + std::to_string(static_cast<int>(column)) +
                                 " direction " + std::to_string(static_cast<int>(direction)));
                    // Fresh copies for each column and direction, so that one sort's result is not
                    // the next one's input.
                    std::vector<FolderEntry> expected = files, actual = files;
                    referenceSort(expected, column, direction);
                    SortFiles(actual, column, direction);
                    ASSERT_EQ(paths(expected), paths(actual));
                }
        }
    }
}

// Both lists are sorted over and over without a reset, so a difference in where equal entries end
// up is carried into the following sorts.
TEST(SortFiles, SortsRepeatedlyFromWhereTheLastSortLeftTheEntries) {
    std::mt19937 random(7);
    std::vector<FolderEntry> expected, actual;
    for (int i = 0; i < 200; ++i) {
        FolderEntry e = entry(std::string(1, static_cast<char>('a' + random() % 3)), random() % 3,
                              std::to_string(random() % 2));
        e.Path = std::to_string(i);
        expected.push_back(e);
    }
    expected.emplace_back();
    actual = expected;
    for (int click = 0; click < 12; ++click) {
        // Clicks 0 to 2 sort by name, size and type ascending, 3 to 5 the same descending, and 6
        // to 11 repeat this from the order reached. Click 4 gives 4 % 3 = 1, size, and 4 / 3 = 1,
        // descending.
        const SortColumn column = kColumns[click % 3];
        const SortDirection direction = kDirections[(click / 3) % 2];
        referenceSort(expected, column, direction);
        SortFiles(actual, column, direction);
        ASSERT_EQ(paths(expected), paths(actual)) << "click " << click;
    }
}

TEST(SortFiles, OrdersThatOnlyTheSwapsExplain) {
    {
        SCOPED_TRACE("by name: folded ascending, by character codes descending");
        std::vector<FolderEntry> files = {entry("Beta.mp3", 1), entry("alpha.mp3", 1), {}};
        SortFiles(files, SortColumn::Name, SortDirection::Ascending);
        EXPECT_EQ(names(files), (std::vector<std::string>{"", "alpha.mp3", "Beta.mp3"}));
        // Rebuilt, because the ascending sort has already rearranged the list.
        files = {entry("Beta.mp3", 1), entry("alpha.mp3", 1), {}};
        SortFiles(files, SortColumn::Name, SortDirection::Descending);
        EXPECT_EQ(names(files), (std::vector<std::string>{"alpha.mp3", "Beta.mp3", ""}));
    }
    {
        SCOPED_TRACE("sizes 5, 3, 5 with the spare entry of size 0: b, c, a");
        // The spare entry (0) is swapped with a, giving spare, b, c, a. Then b (3) is already the
        // smallest of the rest, and c stays before a because they are equal.
        std::vector<FolderEntry> files = {entry("a", 5), entry("b", 3), entry("c", 5), {}};
        SortFiles(files, SortColumn::Size, SortDirection::Ascending);
        EXPECT_EQ(names(files), (std::vector<std::string>{"", "b", "c", "a"}));
    }
    {
        SCOPED_TRACE("an unknown column leaves the order");
        std::vector<FolderEntry> files = {entry("b", 1), entry("a", 2), {}};
        // Ascending order by any real column would bring the spare entry to the front, so an
        // unchanged list shows that nothing was sorted.
        SortFiles(files, sortColumnFromHeader("Bitrate"), SortDirection::Ascending);
        EXPECT_EQ(names(files), (std::vector<std::string>{"b", "a", ""}));
    }
}

TEST(SortFiles, HeaderTextsOfBothLanguagesNameTheColumns) {
    // The match is exact, letter case included: "name" is no column although "Name" is.
    const std::pair<std::string_view, SortColumn> rows[] = {
        {"Имя", SortColumn::Name},         {"Name", SortColumn::Name},
        {"Размер", SortColumn::Size},      {"Size", SortColumn::Size},
        {"Комментарий", SortColumn::Type}, {"Comment", SortColumn::Type},
        {"name", SortColumn::None},        {"", SortColumn::None}};
    for (const auto& [text, column] : rows) EXPECT_EQ(sortColumnFromHeader(text), column) << text;
}

// 40,001 entries exceed 32,767, the largest signed 16-bit number. The selection sort would need
// about 800 million comparisons here, so only the order of the sizes is checked.
TEST(SortFiles, SortsMoreEntriesThanASixteenBitCountHolds) {
    std::mt19937 random(3);
    std::vector<FolderEntry> files;
    // Sizes start at 1, which leaves the spare entry with its 0 as the only smallest one;
    // descending, it must come last.
    for (int i = 0; i < 40'000; ++i)
        files.push_back(entry("f" + std::to_string(i), 1 + random() % 5000));
    files.emplace_back();
    SortFiles(files, SortColumn::Size, SortDirection::Descending);
    ASSERT_EQ(files.size(), 40'001u);
    for (std::size_t i = 1; i < files.size(); ++i) ASSERT_GE(files[i - 1].Size, files[i].Size);
    EXPECT_TRUE(files.back().empty());
}

}  // namespace
}  // namespace tsm::browser
