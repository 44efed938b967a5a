#pragma once
// The file list's sort by a column: the order of a selection sort over every entry of Files (the
// spare empty one included), done in O(n log n).
//
// The selection sort takes, for each position j from the first to the last, the entry that goes
// first among positions j to the end, the first of equal ones found, and swaps it with entry j.
// Which entry goes first:
//   Name, ascending: the smaller name once case-folded, by character codes;
//   Name, descending: the greater name, by character codes, not case-folded;
//   Size: the smaller (ascending) or greater (descending) size;
//   Type: the smaller or greater TypeName, by character codes.
// Because of the swaps, equal entries do not keep their order; the result here is exactly the
// selection sort's, found with a segment tree over positions that answers "first position of the
// best key" and takes each swap as two updates.

#include <cstdint>
#include <string_view>
#include <vector>

#include "FolderEntry.h"

namespace tsm::browser {

enum class SortColumn { Name, Size, Type, None };
enum class SortDirection { Ascending, Descending };

// The column a header text names: "Имя"/"Name", "Размер"/"Size", "Комментарий"/"Comment";
// None for any other text.
SortColumn sortColumnFromHeader(std::string_view headerText);

// Sorts in place; SortColumn::None leaves the order as it is.
void SortFiles(std::vector<FolderEntry>& Files, SortColumn column, SortDirection direction);

// Whether the sort by `column` in `direction` puts `a` before `b`, their keys differing (equal
// keys: false either way). SortColumn::None puts nothing first.
bool goesFirst(const FolderEntry& a, const FolderEntry& b, SortColumn column,
               SortDirection direction);

// The heart of it, on ranks: ranks[i] is entry i's place in the order (smaller goes first, equal
// ranks are equal keys). Gives, for each position, the index of the entry the selection sort
// leaves there.
std::vector<std::size_t> selectionSortOrder(const std::vector<std::uint32_t>& ranks);

}  // namespace tsm::browser
