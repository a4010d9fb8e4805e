#pragma once

#include "pdfengine/Quad.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// A highlight, underline or strikeout on one page of the open document. It has no JSON form of its
// own: the workspace stores annotations as workspace objects and converts them to and from this type.
struct ReaderAnnotation {
    enum class Kind { Highlight, Underline, Strikeout };

    // "highlight", "underline", "strikeout".
    static QString kindText(Kind kind);
    // Exactly one of the three texts, case-sensitive; anything else gives nothing.
    static std::optional<Kind> kindFromText(const QString& text);

    QUuid id;
    Kind kind = Kind::Highlight;
    qint64 pageIndex = 0;
    QList<Quad> quads; // one per selected line, page space
    QString colorHex;  // read with colorFromHex; highlights use "#FFD60A"
    std::optional<QString> quote;

    bool operator==(const ReaderAnnotation&) const = default;
};

size_t qHash(ReaderAnnotation::Kind kind, size_t seed = 0);
size_t qHash(const ReaderAnnotation& annotation, size_t seed = 0);
