#include "ReaderAnnotation.h"

QString ReaderAnnotation::kindText(Kind kind) {
    switch (kind) {
    case Kind::Highlight:
        return QStringLiteral("highlight");
    case Kind::Underline:
        return QStringLiteral("underline");
    case Kind::Strikeout:
        return QStringLiteral("strikeout");
    }
    return {};
}

std::optional<ReaderAnnotation::Kind> ReaderAnnotation::kindFromText(const QString& text) {
    for (Kind kind : {Kind::Highlight, Kind::Underline, Kind::Strikeout}) {
        if (text == kindText(kind))
            return kind;
    }
    return std::nullopt;
}

size_t qHash(ReaderAnnotation::Kind kind, size_t seed) {
    return qHash(ReaderAnnotation::kindText(kind), seed);
}

size_t qHash(const ReaderAnnotation& annotation, size_t seed) {
    size_t quoteHash = annotation.quote ? qHash(*annotation.quote, 1) : 0;
    return qHashMulti(seed, annotation.id, annotation.kind, annotation.pageIndex,
                      qHashRange(annotation.quads.begin(), annotation.quads.end()), annotation.colorHex,
                      quoteHash);
}
