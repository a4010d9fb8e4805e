#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <optional>

// The engine's own text of a document's pages as far as it has been read: a page's text, or nothing
// for a page not read (yet, or ever: its helper failed on it).
struct KeptPageText {
    QList<std::optional<QString>> pages;
    // The engine's count of each read page's characters (see PdfDocument::setPageText), -1 when not
    // known; missing entries are not known.
    QList<int> characterCounts;

    int characterCount(int page) const {
        return page >= 0 && page < characterCounts.size() ? characterCounts[page] : -1;
    }

    // Equal texts and counts (a count missing is one not known).
    bool operator==(const KeptPageText& other) const {
        if (pages != other.pages)
            return false;
        for (int page = 0; page < pages.size(); ++page) {
            if (characterCount(page) != other.characterCount(page))
                return false;
        }
        return true;
    }
    int pagesRead() const {
        return int(
            std::count_if(pages.begin(), pages.end(), [](const auto& page) { return page.has_value(); }));
    }
};
