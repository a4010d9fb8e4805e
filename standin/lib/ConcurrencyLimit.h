#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>

namespace standin {

// Places for requests that hold a worker or memory for long (downloads, uploads, answer
// streams): at most `total` at once, and at most `perKey` under one key (an account). A place is
// given back when the last copy of it is dropped, so a reply's content provider can hold it until
// the reply is out.
class ConcurrencyLimit {
public:
    using Place = std::shared_ptr<void>;

    ConcurrencyLimit(int total, int perKey);

    // A place, or null when the limit (in all, or for key) is reached. An empty key counts only
    // towards the total.
    Place take(const QString& key = {});

private:
    struct State {
        std::mutex mutex;
        int total = 0;
        int perKey = 0;
        int used = 0;
        QHash<QString, int> usedByKey;
    };
    std::shared_ptr<State> m_state;
};

} // namespace standin
