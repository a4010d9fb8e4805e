#include "ParagraphIdSource.h"

#include "StableHash.h"

ParagraphIdSource ParagraphIdSource::seeded(quint64 seed) {
    ParagraphIdSource source;
    source.m_sequence = std::make_shared<Sequence>();
    source.m_sequence->seed = seed;
    return source;
}

ParagraphId ParagraphIdSource::next() const {
    if (!m_sequence)
        return ParagraphId::make();
    for (;;) {
        const quint64 value = StableHash().add(m_sequence->seed).add(m_sequence->taken++).value();
        if (value != 0)
            return {value};
    }
}
