#pragma once

#include <QList>
#include <QString>

// Which journal belongs to which writer, across processes: a writer holds an exclusive flock(2) on
// the journal it appends to for as long as it appends there, and whatever deletes journals (a fold,
// a snapshot written whole) takes the same lock first. A journal that another program on the same
// folder still appends to is never deleted under it.
namespace JournalLock {

// Creates the journal at `path` and holds it: its descriptor, open for appending. -1 when the
// name is taken or was deleted meanwhile (`error` is then EEXIST: try the next name) or the system
// refused (`error` holds its errno).
int createHeld(const QString& path, int& error);

// Holds journals for their removal: those of `paths` from the first on, up to the first that a
// writer holds (a journal already gone counts as held here). Lets go of them when destroyed.
class ForRemoval {
public:
    explicit ForRemoval(const QList<QString>& paths);
    ~ForRemoval();
    ForRemoval(const ForRemoval&) = delete;
    ForRemoval& operator=(const ForRemoval&) = delete;

    // How many of the journals, from the first, are held.
    qsizetype count() const { return m_held.size(); }
    // Deletes the journals held.
    void remove();

private:
    QList<std::pair<QString, int>> m_held;
};

} // namespace JournalLock
