#pragma once

#include <QUuid>
#include <atomic>
#include <memory>

// Where the identities of the workspace objects a controller makes (the brief, cards, bookmarks…) come
// from: at random (QUuid::createUuid), or a sequence that a seed fixes, so that a simulated run makes the
// same objects each time it runs (a text's derived paragraph identities follow from its object's).
// Copies share one sequence; any thread may take from it.
class ObjectIdSource {
public:
    ObjectIdSource() = default; // at random
    static ObjectIdSource seeded(quint64 seed);

    QUuid next() const;

private:
    struct Sequence {
        quint64 seed = 0;
        std::atomic<quint64> taken{0};
    };
    std::shared_ptr<Sequence> m_sequence;
};
