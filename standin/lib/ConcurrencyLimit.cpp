#include "ConcurrencyLimit.h"

#include "ServedConnection.h"
#include "StandinContext.h"

#include <QHash>
#include <algorithm>
#include <httplib.h>
#include <mutex>
#include <vector>

namespace standin {

void replyBusy(httplib::Response& res, const Busy& busy) {
    replyError(res, 503, busy.message);
    res.set_header("Retry-After", "1");
}

struct ConcurrencyLimit::State {
    struct Holding {
        quint64 id = 0;
        QStringList keys;
        qint64 since = 0;
        std::shared_ptr<std::atomic<bool>> kept;
        std::shared_ptr<ServedConnection> connection;
    };

    std::mutex mutex;
    Limits limits;
    Clock now;
    std::vector<Holding> held;
    // Keys (joined) that lost a place, and until when they take none.
    QHash<QString, qint64> lostUntil;
    quint64 nextId = 1;

    // Places held under the first `depth` of keys.
    int count(const QStringList& keys, qsizetype depth) const {
        return int(std::count_if(held.begin(), held.end(), [&](const Holding& h) {
            return h.keys.mid(0, depth) == keys.mid(0, depth);
        }));
    }

    // The place that a request of `keys` may take back, or held.end(); only one under its own first
    // key when that key is at its limit.
    std::vector<Holding>::iterator victimFor(const QStringList& keys, qint64 at, bool ownFirstKey) {
        auto best = held.end();
        int bestExcess = 0;
        for (auto h = held.begin(); h != held.end(); ++h) {
            if (*h->kept || (ownFirstKey && h->keys.front() != keys.front()))
                continue;
            const qsizetype depth = std::max(keys.size(), h->keys.size());
            qsizetype level = 0;
            while (level < depth && h->keys.value(level) == keys.value(level))
                ++level;
            if (level == depth)
                continue; // the newcomer's own group
            const int excess = count(h->keys, level + 1) - count(keys, level + 1);
            const bool turnOver = at - h->since >= limits.turnMs;
            if (excess < 1 || (excess == 1 && !turnOver))
                continue;
            // The largest excess first; within it, the newest place of a group two or more ahead,
            // the longest held of one a turn ahead (ids count up as places are taken).
            const bool better = best == held.end() || excess > bestExcess ||
                                (excess == bestExcess && (excess >= 2 ? h->id > best->id : h->id < best->id));
            if (better) {
                best = h;
                bestExcess = excess;
            }
        }
        return best;
    }
};

ConcurrencyLimit::ConcurrencyLimit(Limits limits, QString busyMessage, Clock now)
    : m_state(std::make_shared<State>()), m_busy(std::move(busyMessage)) {
    m_state->limits.total = std::max(1, limits.total);
    m_state->limits.perKey = std::max(1, limits.perKey);
    m_state->limits.turnMs = std::max<qint64>(0, limits.turnMs);
    m_state->now = std::move(now);
}

std::variant<ConcurrencyLimit::Place, Busy> ConcurrencyLimit::take(const QStringList& requested) {
    const QStringList keys = requested.isEmpty() ? QStringList{QString()} : requested;
    State& state = *m_state;
    std::lock_guard lock(state.mutex);
    const qint64 at = state.now();
    state.lostUntil.removeIf([at](QHash<QString, qint64>::iterator entry) { return entry.value() <= at; });
    if (state.lostUntil.contains(keys.join(u'\n')))
        return Busy{m_busy};
    const bool atOwnLimit = !keys.front().isEmpty() && state.count(keys, 1) >= state.limits.perKey;
    if (atOwnLimit || int(state.held.size()) >= state.limits.total) {
        const auto victim = state.victimFor(keys, at, atOwnLimit);
        if (victim == state.held.end())
            return Busy{m_busy};
        if (victim->connection)
            victim->connection->end();
        state.lostUntil.insert(victim->keys.join(u'\n'), at + state.limits.turnMs);
        state.held.erase(victim);
    }
    const quint64 id = state.nextId++;
    auto kept = std::make_shared<std::atomic<bool>>(false);
    auto connection = ServedConnection::current();
    if (connection)
        connection->track(kept);
    state.held.push_back(State::Holding{id, keys, at, std::move(kept), std::move(connection)});
    // The place keeps the state alive: it may outlive the route that took it.
    return Place(static_cast<void*>(m_state.get()), [state = m_state, id](void*) {
        std::lock_guard lock(state->mutex);
        const auto found = std::find_if(state->held.begin(), state->held.end(),
                                        [id](const State::Holding& h) { return h.id == id; });
        if (found != state->held.end())
            state->held.erase(found);
    });
}

int ConcurrencyLimit::held() const {
    std::lock_guard lock(m_state->mutex);
    return int(m_state->held.size());
}

} // namespace standin
