#pragma once

#include "ParagraphId.h"

#include <atomic>
#include <memory>

// Where the identities of paragraphs made while a text is saved come from: at random (ParagraphId::make),
// or a sequence that a seed fixes, so that a simulated run makes the same identities each time it runs.
// Copies share one sequence; any thread may take from it. Two sources of one seed make the same
// identities: a seeded source belongs to one writer.
class ParagraphIdSource {
public:
    ParagraphIdSource() = default; // at random
    static ParagraphIdSource seeded(quint64 seed);

    ParagraphId next() const;

private:
    struct Sequence {
        quint64 seed = 0;
        std::atomic<quint64> taken{0};
    };
    std::shared_ptr<Sequence> m_sequence;
};
