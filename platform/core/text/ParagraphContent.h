#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One paragraph of a text: its characters and, for rich text, the look of each stretch of them (an
// opaque number per look: RtfParagraphs gives bold, italic and size one). A card's line has no looks.
//
// Canonical, so that equal paragraphs compare equal: with looks, the runs cover the text exactly,
// neighbouring runs differ in look and none is empty, except that an empty paragraph keeps one empty
// run: the look typing into it takes. Without looks, `runs` is empty.
struct ParagraphContent {
    struct Run {
        qsizetype length = 0;
        quint32 look = 0;

        bool operator==(const Run&) const = default;
    };

    QString text{};
    QList<Run> runs{};

    bool operator==(const ParagraphContent&) const = default;

    static ParagraphContent plain(QString text) { return {std::move(text), {}}; }
    qsizetype size() const { return text.size(); }
    bool hasLooks() const { return !runs.isEmpty(); }

    // The look of each character (empty without looks).
    QList<quint32> looks() const;
    // The characters [from, to) with their looks (no run for an empty piece).
    ParagraphContent mid(qsizetype from, qsizetype to) const;
    // The paragraph with [from, to) replaced by `with`. Emptied, it keeps the look of what it held
    // first.
    ParagraphContent replaced(qsizetype from, qsizetype to, const ParagraphContent& with) const;
    // Made canonical (see above) from runs that may repeat a look or be empty.
    void normalise();

    // Whether most of the shorter of the two is shared at their ends (two thirds of it): one paragraph
    // typed on, or changed in its middle, into the other.
    bool sharesMostWith(const ParagraphContent& other) const;
    // As sharesMostWith(), but where each of the two changed a stretch of the other, only the words kept
    // whole at the ends count (words: what spaces part): two short lines a letter or number apart inside
    // a word ("[1.1] h", "[2.1] h") are as likely two lines as one changed, and reading them as one loses
    // the other.
    bool sharesMostWordsWith(const ParagraphContent& other) const;

    // A checksum of the characters and looks, the same on every computer and Qt version: it tells a
    // paragraph another program rewrote from the one a record of facts describes.
    quint64 checksum() const;
};
