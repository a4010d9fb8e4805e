#pragma once

#include <QDateTime>
#include <QUuid>

// Names one outbox entry by its entity and time; used to drop exactly the entries a push carried.
struct ChangeKey {
    QUuid entityId{};
    QDateTime at{};

    bool operator==(const ChangeKey&) const = default;
};

inline size_t qHash(const ChangeKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.entityId, key.at);
}
