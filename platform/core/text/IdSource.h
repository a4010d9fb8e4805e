#pragma once

#include <QtGlobal>
#include <atomic>
#include <memory>

// Where the identities of things made come from: at random, or a sequence that a seed fixes, so that a
// simulated run makes the same identities each time it runs. Copies share one sequence; any thread may
// take from it. Two sources of one seed make the same identities: a seeded source belongs to one writer.
// next() is defined for each kind of identity (ParagraphIdSource, ObjectIdSource).
template <class Id> class IdSource {
public:
    IdSource() = default; // at random
    static IdSource seeded(quint64 seed) {
        IdSource source;
        source.m_sequence = std::make_shared<Sequence>();
        source.m_sequence->seed = seed;
        return source;
    }

    Id next() const;

private:
    struct Sequence {
        quint64 seed = 0;
        std::atomic<quint64> taken{0};
    };
    std::shared_ptr<Sequence> m_sequence;
};
