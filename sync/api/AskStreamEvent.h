#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One event of the AI question stream, decoded from one "data: " line.
struct AskStreamEvent {
    struct Source {
        QString name;     // "Document" when the backend gives none
        QList<int> pages; // as given, possibly empty

        bool operator==(const Source&) const = default;
    };
    enum class Kind { Sources, Delta, Done, Error };

    Kind kind = Kind::Delta;
    QString text;          // Delta: the piece; Done: the full answer (maybe empty); Error: the sentence
    QList<Source> sources; // Sources only

    bool operator==(const AskStreamEvent&) const = default;

    // The event a line carries: it must begin with exactly "data: " followed by one JSON object of a
    // known "type" with its fields in order. Anything else (blank, "event:", "id:", comments,
    // "data:" without the blank, JSON that is not an object) is nothing.
    static std::optional<AskStreamEvent> decode(const QByteArray& line);
};
