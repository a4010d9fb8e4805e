#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QUuid>

// Where the cards of the notes panel stand, in the reading pane's coordinates: each card view
// publishes its id and point (its frame's left edge at mid-height) and withdraws it when it goes
// away or scrolls far out of sight. points() merges them; of two publishers of one id, the later
// one (the one that first published later) wins. pointsChanged() is emitted after each change, or
// once at the end of a Batch.
class CardPointChannel : public QObject {
    Q_OBJECT

public:
    using Publisher = quintptr;

    explicit CardPointChannel(QObject* parent = nullptr) : QObject(parent) {}

    void publish(Publisher publisher, const QUuid& id, const QPointF& point);
    void withdraw(Publisher publisher);
    const QHash<QUuid, QPointF>& points() const { return m_points; }
    bool isPublishing(Publisher publisher) const { return m_entries.contains(publisher); }

    // Holds pointsChanged() back until the last open batch ends.
    class Batch {
    public:
        explicit Batch(CardPointChannel& channel);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        CardPointChannel& m_channel;
    };

Q_SIGNALS:
    void pointsChanged();

private:
    struct Entry {
        QUuid id;
        QPointF point;
        quint64 order = 0;
    };
    void remerge(const QUuid& id);
    void changed();

    QHash<Publisher, Entry> m_entries;
    QHash<QUuid, QPointF> m_points;
    quint64 m_nextOrder = 0;
    int m_batchDepth = 0;
    bool m_pending = false;
};
