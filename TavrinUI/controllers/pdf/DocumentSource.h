#pragma once

#include <QString>
#include <QUrl>

// Where a PDF comes from. The view loads once per URL: the kind does not count for reloading.
struct DocumentSource {
    enum class Kind { Local, Remote };

    Kind kind = Kind::Local;
    QUrl url;

    static DocumentSource local(QUrl url) { return {Kind::Local, std::move(url)}; }
    static DocumentSource remote(QUrl url) { return {Kind::Remote, std::move(url)}; }

    // The identity used for reloading: the URL's full text.
    QString identity() const { return url.toString(QUrl::FullyEncoded); }

    bool operator==(const DocumentSource&) const = default;
};
