#pragma once

#include <QImage>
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
