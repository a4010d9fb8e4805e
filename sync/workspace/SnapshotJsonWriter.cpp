#include "sync/workspace/SnapshotJsonWriter.h"

#include "sync/workspace/JournalJsonWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

std::optional<QByteArray> SnapshotJsonWriter::write(const WorkspaceSnapshot& snapshot) {
    qsizetype hint = 128 + snapshot.tombstones.size() * 64;
    for (const WorkspaceObject& o : snapshot.objects)
        hint += JournalJsonWriter::sizeHint(o);
    hint += snapshot.links.size() * JournalJsonWriter::sizeHint(WorkspaceLink{});
    for (const Change& c : snapshot.outbox)
        hint += 160 + (c.object ? JournalJsonWriter::sizeHint(*c.object) : 0) +
                (c.link ? JournalJsonWriter::sizeHint(*c.link) : 0);
    QByteArray out;
    out.reserve(hint);
    SnapshotJsonWriter writer(out);
    // Written member by member, in the file's documented order.
    out += "{\"objects\":[";
    for (qsizetype i = 0; i < snapshot.objects.size(); ++i) {
        if (i > 0)
            out += ',';
        writer.write(snapshot.objects[i]);
    }
    out += "],\"links\":[";
    for (qsizetype i = 0; i < snapshot.links.size(); ++i) {
        if (i > 0)
            out += ',';
        writer.write(snapshot.links[i]);
    }
    out += "],\"tombstones\":";
    writer.tombstones(snapshot.tombstones);
    out += ",\"outbox\":[";
    for (qsizetype i = 0; i < snapshot.outbox.size(); ++i) {
        if (i > 0)
            out += ',';
        writer.write(snapshot.outbox[i]);
    }
    out += "],\"cursor\":";
    writer.integer(snapshot.cursor);
    out += '}';
    if (!writer.wroteOnlyFiniteNumbers())
        return std::nullopt;
    return out;
}

void SnapshotJsonWriter::key(const char* name) {
    if (!m_out.endsWith('{'))
        m_out += ',';
    m_out += '"';
    m_out += name;
    m_out += "\":";
}

// Keys in QJsonObject's order (sorted) from here on.

void SnapshotJsonWriter::write(const WorkspaceAnchor& a) {
    key("documentId");
    uuid(a.documentId);
    if (a.label) {
        key("label");
        string(*a.label);
    }
    if (a.pageId) {
        key("pageId");
        uuid(*a.pageId);
    }
    key("pageIndex");
    integer(a.pageIndex);
    key("quads");
    quads(a.quads);
    if (a.quoteExact) {
        key("quoteExact");
        string(*a.quoteExact);
    }
}

void SnapshotJsonWriter::write(const WorkspaceObject& o) {
    m_out += '{';
    key("anchors");
    m_out += '[';
    for (qsizetype i = 0; i < o.anchors.size(); ++i) {
        m_out += i == 0 ? "{" : ",{";
        write(o.anchors[i]);
        m_out += '}';
    }
    m_out += ']';
    if (o.canvas) {
        key("canvas");
        m_out += "{\"height\":";
        number(o.canvas->height);
        key("width");
        number(o.canvas->width);
        key("x");
        number(o.canvas->x);
        key("y");
        number(o.canvas->y);
        m_out += '}';
    }
    if (o.color) {
        key("color");
        string(*o.color);
    }
    key("coordSpace");
    string(rawValue(o.coordSpace));
    if (o.deletedAt) {
        key("deletedAt");
        date(*o.deletedAt);
    }
    key("id");
    uuid(o.id);
    if (o.inkData) {
        key("inkData");
        bytes(*o.inkData);
    }
    key("kind");
    string(rawValue(o.kind));
    key("projectId");
    uuid(o.projectId);
    if (o.richText) {
        key("richText");
        bytes(*o.richText);
    }
    key("spaceId");
    uuid(o.spaceId);
    if (o.text) {
        key("text");
        string(*o.text);
    }
    key("updatedAt");
    date(o.updatedAt);
    key("version");
    integer(o.version);
    m_out += '}';
}

void SnapshotJsonWriter::write(const WorkspaceLink& l) {
    m_out += '{';
    if (l.deletedAt) {
        key("deletedAt");
        date(*l.deletedAt);
    }
    key("dstObjectId");
    uuid(l.dstObjectId);
    key("id");
    uuid(l.id);
    key("kind");
    string(rawValue(l.kind));
    key("projectId");
    uuid(l.projectId);
    key("spaceId");
    uuid(l.spaceId);
    key("srcObjectId");
    uuid(l.srcObjectId);
    key("updatedAt");
    date(l.updatedAt);
    key("version");
    integer(l.version);
    m_out += '}';
}

void SnapshotJsonWriter::write(const Change& c) {
    m_out += '{';
    key("at");
    date(c.at);
    key("entityId");
    uuid(c.entityId);
    key("entityType");
    string(rawValue(c.entityType));
    if (c.link) {
        key("link");
        write(*c.link);
    }
    if (c.object) {
        key("object");
        write(*c.object);
    }
    key("op");
    string(rawValue(c.op));
    if (c.seq) {
        key("seq");
        integer(*c.seq);
    }
    m_out += '}';
}

void SnapshotJsonWriter::tombstones(const QHash<QUuid, QDateTime>& tombstones) {
    // An object keyed by UUID text, in the order of that text.
    using Key = std::array<char, kUuidChars>;
    std::vector<std::pair<Key, const QDateTime*>> sorted;
    sorted.reserve(size_t(tombstones.size()));
    for (auto it = tombstones.constBegin(); it != tombstones.constEnd(); ++it) {
        Key text;
        uuidChars(it.key(), text.data());
        sorted.emplace_back(text, &it.value());
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_out += '{';
    for (size_t i = 0; i < sorted.size(); ++i) {
        m_out += i == 0 ? "\"" : ",\"";
        m_out.append(sorted[i].first.data(), kUuidChars);
        m_out += "\":";
        date(*sorted[i].second);
    }
    m_out += '}';
}
