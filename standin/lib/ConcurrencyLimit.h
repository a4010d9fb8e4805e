#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <variant>

namespace httplib {
struct Response;
}

namespace standin {

// A request refused for load: every place of its kind is taken, so it may come again shortly.
struct Busy {
    QString message;
};

// 503 with the message and "Retry-After: 1": the reply of every refusal for load.
void replyBusy(httplib::Response& res, const Busy& busy);

// Places for requests that hold a worker or memory for long (downloads, uploads, large syncs,
// answer streams), shared fairly among those who ask. A request names its keys, outermost first
// (an account, then a link); requests are compared at the first key where they differ, so that one
// link cannot crowd out its owner's other links, nor one owner everyone else's.
//
// A request gets a place while fewer than `total` are held and its first key holds fewer than
// `perKey`. Else it takes one back from a group that holds more than its share (under its own
// first key only, when that key is at its limit):
//  1. from a group that holds at least two more places than the newcomer's, at once (its newest
//     place: the least work lost);
//  2. from a group that holds one more, a place held for a whole turn (the one held longest).
// Else it is refused (Busy), as is every request of keys that lost a place within the last turn:
// the place it gave up goes to the one that took it, or stays free for the next newcomer, rather
// than going back and forth. A place taken back ends its request's connection at once (see
// ServedConnection), unless the request is past what its client can stretch
// (ServedConnection::keepPlaces); its holder's later release does nothing. A place is given back when the
// last copy of it is dropped, so that a reply's content provider can hold it until the reply is out.
class ConcurrencyLimit {
public:
    using Place = std::shared_ptr<void>;
    // Milliseconds on the clock that turns are measured by (the stand-in's, which tests move).
    using Clock = std::function<qint64()>;

    struct Limits {
        int total = 1;
        int perKey = 1;
        qint64 turnMs = 2000;
    };

    ConcurrencyLimit(Limits limits, QString busyMessage, Clock now);

    // A place for a request of `keys` (none: a request of nobody's, a group of its own that only
    // `total` bounds), or why there is none.
    std::variant<Place, Busy> take(const QStringList& keys);

    // Places held now (for tests and benchmarks).
    int held() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    QString m_busy;
};

} // namespace standin
