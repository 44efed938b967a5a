#pragma once
// IconCache: the pictures of the tree and the file list by image key, each made once from the
// IconSource the browser's logic hands out. A picture comes from the file the source names, else
// from the first of its names the icon theme has, else from a picture of our own: a page with the
// file's extension on it for a type, the style's pictures for folders, drives and the desktop. So
// no key is ever drawn blank, on a desktop without an icon theme included. Keys are byte strings (a
// folder key may hold bytes that are not UTF-8); a key once stored keeps its picture.

#include <QIcon>

#include <string>
#include <string_view>
#include <unordered_map>

#include "browser/Ico.h"

class QStyle;

namespace tsm::browser {

class IconCache {
public:
    // `style` draws the fallback pictures; it must outlive the cache.
    explicit IconCache(const QStyle* style);

    // Stores the picture of `key` unless the key is stored already (an image list's add that is
    // skipped for a key it holds). True when it stored one.
    bool add(std::string_view key, const Ico::IconSource& source);
    bool has(std::string_view key) const { return m_icons.count(std::string(key)) != 0; }
    // The picture of a key; the generic file's picture for a key never stored.
    QIcon icon(std::string_view key) const;

    // The standard keys: folder, open folder, file, desktop.
    void addStandardIcons();

    // The picture an IconSource stands for, with the style's picture for its kind of key as the
    // last resort.
    QIcon make(std::string_view key, const Ico::IconSource& source) const;

private:
    const QStyle* m_style;
    std::unordered_map<std::string, QIcon> m_icons;
};

}  // namespace tsm::browser
