#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace standin {

class StandinDatabase;

// A section as the save route needs it.
struct StoredSection {
    qint64 id = 0;
    QString actid;
    QString actTitle;
    QString sectionNo;
    QString heading;
    QString bodyText;
};

// The statute corpus: the sample Acts of StatuteFixtures in SQLite, searched through an FTS5
// index. Read-only for clients and the same for every user. The corpus is written on first use,
// so that stand-ins that never serve statutes do not pay for it. Thread-safe through the
// database lock.
class StatuteStore {
public:
    explicit StatuteStore(StandinDatabase& db);

    // Rows of the major central Acts, in their listed order (page counted from 1).
    QJsonArray majorActs(int page, int limit);
    // Hits for query: Acts whose title or short name holds the whole query, then sections that
    // hold every word of it (a word may begin a longer one), best first. actType: "CENTRAL",
    // "STATE" or none for both. Nothing when a query ran out of its time limit (timeLimitMs).
    std::optional<QJsonArray> search(const QString& query, const std::optional<QString>& actType, int limit,
                                     int timeLimitMs = 2000);
    // The words of a search as the index is asked for them: the runs of non-space characters.
    static QStringList words(const QString& query);
    // Builds the corpus and its index now rather than at the first read.
    void prepare() { ensureSeeded(); }
    // {"act", "sections"} of the Act, or nothing for an unknown id.
    std::optional<QJsonObject> act(const QString& actid);
    std::optional<StoredSection> section(qint64 id);

private:
    void ensureSeeded();

    StandinDatabase& m_db;
    std::once_flag m_seeded;
};

} // namespace standin
