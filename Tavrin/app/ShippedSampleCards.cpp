#include "SampleCards.h"

// The packed cards the build drew for this program (TAVRIN_SAMPLE_CARDS_FILE: see Tavrin/CMakeLists.txt),
// linked in as they are, so that their pages come from the program's file, already drawn, when they
// are first painted. A writable section, because the images wrap them as writable (see sampleCardsIn);
// nothing writes to them, so no page is ever copied.
asm(".pushsection .data.tavrin_sample_cards, \"aw\"\n"
    ".balign 64\n"
    ".globl tavrinSampleCards\n"
    ".hidden tavrinSampleCards\n"
    "tavrinSampleCards:\n"
    ".incbin \"" TAVRIN_SAMPLE_CARDS_FILE "\"\n"
    ".globl tavrinSampleCardsEnd\n"
    ".hidden tavrinSampleCardsEnd\n"
    "tavrinSampleCardsEnd:\n"
    ".popsection\n");

extern "C" {
extern uchar tavrinSampleCards[] __attribute__((visibility("hidden")));
extern uchar tavrinSampleCardsEnd[] __attribute__((visibility("hidden")));
}

const QList<SampleCards>& shippedSampleCards() {
    static const QList<SampleCards> shipped =
        sampleCardsIn(tavrinSampleCards, tavrinSampleCardsEnd - tavrinSampleCards);
    return shipped;
}
