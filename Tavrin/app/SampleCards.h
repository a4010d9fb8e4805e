#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <atomic>
#include <memory>
#include <optional>

// A card drawn once into an image together with its soft shadow, then placed rotated.
struct CardImage {
    QImage image;        // card and shadow, at the pixel ratio drawn for
    QPointF cardTopLeft; // where the card's own top-left lies in image
    QSizeF cardSize;
};

// The sign-in screen's sample of the product at one pixel ratio: a page of a judgment and a cite card.
struct SampleCards {
    CardImage judgment;
    CardImage cite;
};

// Draws both cards (on any thread: QImage painting and text layout need not be on the GUI thread).
// Nothing once `stop` is set (checked between the cards): a column closed at once, as when the
// program ends, leaves the program's end a card's drawing at most to wait for.
std::optional<SampleCards> drawSampleCards(qreal dpr, const std::shared_ptr<std::atomic<bool>>& stop);

// Sets of cards in a form that can be shown where it lies: a header, then each image's premultiplied
// pixels as they are in memory, each starting on a 64-byte boundary of the packed bytes.
QByteArray packSampleCards(const QList<SampleCards>& sets);
// The sets packed in bytes (aligned as packSampleCards's output is to 64 bytes), as images over those
// bytes, which must outlive them and which they never write to; none when the header does not fit the
// bytes. Each image's pixel ratio is that of its set.
QList<SampleCards> sampleCardsIn(uchar* bytes, qsizetype size);

// The cards drawn when the program was built, by the same code, at the pixel ratios screens have most
// (none when the build shipped none). They carry the build machine's fonts.
const QList<SampleCards>& shippedSampleCards();
