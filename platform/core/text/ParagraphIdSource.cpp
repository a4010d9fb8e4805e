/*
 * Without a sequence, draws a random identity; with one, hashes the seed and a counter, skipping
 * 0.
 */
#include "ParagraphIdSource.h"

#include "StableHash.h"

template <> ParagraphId IdSource<ParagraphId>::next() const {
    if (!m_sequence)
        return ParagraphId::make();
    for (;;) {
        const quint64 value = StableHash().add(m_sequence->seed).add(m_sequence->taken++).value();
        if (value != 0)
            return {value};
    }
}
