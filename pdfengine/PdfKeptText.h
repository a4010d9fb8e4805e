#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <optional>

// The engine's own text of a document's pages as far as it has been read: a page's text, or nothing
// for a page not read (yet, or ever: its helper failed on it).
struct PdfKeptText {
    QList<std::optional<QString>> pages;

    bool operator==(const PdfKeptText&) const = default;
    int pagesRead() const {
        return int(
            std::count_if(pages.begin(), pages.end(), [](const auto& page) { return page.has_value(); }));
    }
};
