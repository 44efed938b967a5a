/*
 * Sorts the file list by one column in three steps: the column's keys become dense integer ranks,
 * descending order mirrors the ranks, and selectionSortOrder turns them into a permutation by
 * which the entries are moved. The permutation is the one a selection sort with swaps would give,
 * so files with equal keys don't necessarily keep their earlier order. goesFirst compares two
 * entries by the same keys and must be changed together with SortFiles.
 */
#include "SortFiles.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

#include "base/Unicode.h"

namespace tsm::browser {

namespace {

// Dense ranks of the keys: equal keys share a rank, a smaller key has a smaller one.
template <typename Key>
std::vector<std::uint32_t> ranksOf(const std::vector<Key>& keys) {
    // Keys {30, 10, 30} give ranks {1, 0, 1}. std::sort may leave equal keys in either order, but
    // they share a rank, so the result does not depend on it.
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint32_t> ranks(keys.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[order[i - 1]] < keys[order[i]]) ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

// Ranks {1, 0, 1} become {0, 1, 0}: the order turns round while equal keys stay equal, so ties are
// still settled by selectionSortOrder.
void reverse(std::vector<std::uint32_t>& ranks) {
    if (ranks.empty()) return;
    const std::uint32_t top = *std::max_element(ranks.begin(), ranks.end());
    for (std::uint32_t& r : ranks) r = top - r;
}

// Each key is made once per file, so costly ones such as case-folded names are not rebuilt at
// every comparison.
template <typename Key, typename Make>
std::vector<std::uint32_t> ranksBy(const std::vector<FolderEntry>& files, Make make) {
    std::vector<Key> keys;
    keys.reserve(files.size());
    for (const FolderEntry& e : files) keys.push_back(make(e));
    return ranksOf(keys);
}

}  // namespace

SortColumn sortColumnFromHeader(std::string_view text) {
    if (text == "Имя" || text == "Name") return SortColumn::Name;
    if (text == "Размер" || text == "Size") return SortColumn::Size;
    if (text == "Комментарий" || text == "Comment") return SortColumn::Type;
    return SortColumn::None;
}

// Result[i] is the old index of the entry that belongs at i. Ranks {1, 1, 0} show the effect of
// the swaps: position 2 is swapped with 0, then position 1 stays, giving {2, 1, 0}, so the equal
// entries 0 and 1 change places. The tree finds each minimum in logarithmic time instead of
// scanning the rest.
std::vector<std::size_t> selectionSortOrder(const std::vector<std::uint32_t>& ranks) {
    const std::size_t n = ranks.size();
    std::vector<std::size_t> at(n);
    std::iota(at.begin(), at.end(), std::size_t{0});
    if (n < 2) return at;

    // Leaves hold the rank at each position (done positions hold `done`); an inner node holds
    // the position of its best leaf: the smallest rank, of equal ranks the first position.
    constexpr std::uint64_t done = std::numeric_limits<std::uint64_t>::max();
    // A power of two keeps the children of node i at 2i and 2i + 1. For n = 3 there are 4 leaves,
    // and the spare one holds `done`, which is above any 32-bit rank and never wins against a live
    // position.
    std::size_t leaves = 1;
    while (leaves < n) leaves *= 2;
    std::vector<std::uint64_t> value(leaves, done);
    for (std::size_t i = 0; i < n; ++i) value[i] = ranks[i];
    std::vector<std::size_t> best(2 * leaves);
    auto better = [&](std::size_t a, std::size_t b) {
        if (value[a] != value[b]) return value[a] < value[b] ? a : b;
        return a < b ? a : b;
    };
    for (std::size_t i = 0; i < leaves; ++i) best[leaves + i] = i;
    for (std::size_t i = leaves - 1; i >= 1; --i) best[i] = better(best[2 * i], best[2 * i + 1]);
    auto update = [&](std::size_t position, std::uint64_t v) {
        value[position] = v;
        for (std::size_t i = (leaves + position) / 2; i >= 1; i /= 2)
            best[i] = better(best[2 * i], best[2 * i + 1]);
    };

    for (std::size_t j = 0; j + 1 < n; ++j) {
        // Positions before j are done, so the best of all is the best of j to the end.
        const std::size_t p = best[1];
        // Must be read before update(j, done) overwrites it. When p equals j the second update is
        // left out, since it would bring the finished position back into play.
        const std::uint64_t moved = value[j];
        std::swap(at[j], at[p]);
        update(j, done);
        if (p != j) update(p, moved);
    }
    return at;
}

void SortFiles(std::vector<FolderEntry>& files, SortColumn column, SortDirection direction) {
    const bool up = direction == SortDirection::Ascending;
    std::vector<std::uint32_t> ranks;
    switch (column) {
        // Ascending names are compared case-folded, descending ones by their exact bytes, so one
        // is not simply the other reversed: "a" and "B" come out as a, B both ways, as "a" has the
        // higher byte value.
        case SortColumn::Name:
            if (up)
                ranks = ranksBy<std::u32string>(
                    files, [](const FolderEntry& e) { return unicode::foldCase(e.Name); });
            else
                ranks = ranksBy<std::string>(files, [](const FolderEntry& e) { return e.Name; });
            break;
        case SortColumn::Size:
            ranks = ranksBy<std::uint64_t>(files, [](const FolderEntry& e) { return e.Size; });
            break;
        case SortColumn::Type:
            ranks = ranksBy<std::string>(files, [](const FolderEntry& e) { return e.TypeName; });
            break;
        case SortColumn::None:
            // Without a column the list keeps its present order.
            return;
    }
    if (!up) reverse(ranks);
    const std::vector<std::size_t> order = selectionSortOrder(ranks);
    std::vector<FolderEntry> sorted;
    sorted.reserve(files.size());
    // `order` holds each index exactly once, so no entry is moved from twice.
    for (std::size_t i : order) sorted.push_back(std::move(files[i]));
    files = std::move(sorted);
}

bool goesFirst(const FolderEntry& a, const FolderEntry& b, SortColumn column,
               SortDirection direction) {
    const bool up = direction == SortDirection::Ascending;
    // Descending swaps the operands instead of negating the result, so equal keys give false in
    // both directions and the comparison stays strict.
    auto before = [up](const auto& x, const auto& y) { return up ? x < y : y < x; };
    switch (column) {
        case SortColumn::Name:
            if (up) return before(unicode::foldCase(a.Name), unicode::foldCase(b.Name));
            return before(a.Name, b.Name);
        case SortColumn::Size:
            return before(a.Size, b.Size);
        case SortColumn::Type:
            return before(a.TypeName, b.TypeName);
        case SortColumn::None:
            break;
    }
    return false;
}

}  // namespace tsm::browser
