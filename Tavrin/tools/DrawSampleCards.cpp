// Draws the sign-in screen's sample cards at the pixel ratios screens have most and writes them packed,
// for the program to carry: run by the build (offscreen), with the code the program draws them with.
// Usage: draw-sample-cards OUTPUT

#include "SampleCards.h"

#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: draw-sample-cards OUTPUT\n");
        return 2;
    }
    QList<SampleCards> sets;
    for (const qreal dpr : {1.0, 2.0}) {
        std::optional<SampleCards> cards = drawSampleCards(dpr, std::make_shared<std::atomic<bool>>(false));
        if (!cards) {
            std::fprintf(stderr, "draw-sample-cards: the cards at %g were not drawn\n", dpr);
            return 1;
        }
        sets.append(std::move(*cards));
    }
    QSaveFile out(arguments[1]);
    if (!out.open(QIODevice::WriteOnly) || out.write(packSampleCards(sets)) < 0 || !out.commit()) {
        std::fprintf(stderr, "draw-sample-cards: %s: %s\n", qPrintable(arguments[1]),
                     qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
