#pragma once

#include <QtGlobal>

// A 64-bit hash whose value is the same on every computer, compiler and Qt version (qHash is not):
// for what several computers must work out alike, such as an identity derived from facts they share.
// Each value added is mixed in whole (SplitMix64's finaliser over a running state).
class StableHash {
public:
    StableHash& add(quint64 value) {
        m_state = mix(m_state ^ mix(value + 0x9E3779B97F4A7C15ull));
        return *this;
    }
    quint64 value() const { return m_state; }

    static quint64 mix(quint64 z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    quint64 m_state = 0x6A09E667F3BCC908ull;
};
