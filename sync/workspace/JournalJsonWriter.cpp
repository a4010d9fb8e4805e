/*
 * Writes journal records as compact JSON into m_out, member by member in a fixed order, and leaves
 * out every optional member that is absent. It also estimates a record's written size from its
 * texts, bytes and lists plus fixed frames. When an outbox record's change is just the upsert of
 * its own entity's value, it is written as the bare string "upsert" instead of repeating the
 * payload.
 */
#include "sync/workspace/JournalJsonWriter.h"

#include <algorithm>

namespace {

// Keys, UUIDs, numbers and punctuation of a record with every optional member: an upper bound for
// everything but texts, bytes and lists.
constexpr qsizetype kObjectFrame = 480;
constexpr qsizetype kAnchorFrame = 200;
constexpr qsizetype kNumberBytes = 24;
constexpr qsizetype kLinkFrame = 400;
constexpr qsizetype kChangeFrame = 160;

qsizetype textHint(const std::optional<QString>& text) {
    // UTF-8 takes at most three bytes for a UTF-16 unit; most texts here are ASCII.
    return text ? text->size() + 8 : 0;
}

qsizetype bytesHint(const std::optional<QByteArray>& bytes) {
    // This rounds up to whole groups of three bytes at four each, plus four: 10 bytes count 4*4 +
    // 4 = 20.
    return bytes ? (bytes->size() + 2) / 3 * 4 + 4 : 0;
}

qsizetype objectHint(const WorkspaceObject& o) {
    qsizetype size =
        kObjectFrame + textHint(o.color) + textHint(o.text) + bytesHint(o.inkData) + bytesHint(o.richText);
    for (const WorkspaceAnchor& a : o.anchors) {
        size += kAnchorFrame + textHint(a.quoteExact) + textHint(a.label);
        // Each quad counts two brackets plus kNumberBytes per number: a quad of eight numbers adds
        // 2 + 8*24 = 194.
        for (const auto& quad : a.quads)
            size += 2 + quad.size() * kNumberBytes;
    }
    return size;
}

} // namespace

qsizetype JournalJsonWriter::sizeHint(const WorkspaceObject& object) {
    return objectHint(object);
}

// A link holds no texts, bytes or lists, so one fixed frame serves for every link.
qsizetype JournalJsonWriter::sizeHint(const WorkspaceLink&) {
    return kLinkFrame;
}

// The change frame plus whichever payloads the record holds.
qsizetype JournalJsonWriter::sizeHint(const EntityRecord& record) {
    return kChangeFrame + (record.object ? objectHint(*record.object) : 0) + (record.link ? kLinkFrame : 0);
}

// The full payload is counted even when write() later shortens it to "upsert".
qsizetype JournalJsonWriter::sizeHint(const OutboxRecord& record) {
    if (!record.change)
        return kChangeFrame;
    return kChangeFrame + (record.change->object ? objectHint(*record.change->object) : 0) +
           (record.change->link ? kLinkFrame : 0);
}

// This prefixes a comma, so each write() opens its first member inline and sends every later
// member through key(); using key() for a first member would leave a stray comma.
void JournalJsonWriter::key(const char* name) {
    m_out += ",\"";
    m_out += name;
    m_out += "\":";
}

void JournalJsonWriter::write(const WorkspaceAnchor& anchor) {
    m_out += "{\"documentId\":";
    uuid(anchor.documentId);
    key("pageIndex");
    integer(anchor.pageIndex);
    key("quads");
    quads(anchor.quads);
    // An absent optional member is left out entirely, never written as null.
    if (anchor.pageId) {
        key("pageId");
        uuid(*anchor.pageId);
    }
    if (anchor.quoteExact) {
        key("quoteExact");
        string(*anchor.quoteExact);
    }
    if (anchor.label) {
        key("label");
        string(*anchor.label);
    }
    m_out += '}';
}

void JournalJsonWriter::write(const WorkspaceObject& o) {
    m_out += "{\"id\":";
    uuid(o.id);
    key("projectId");
    uuid(o.projectId);
    key("spaceId");
    uuid(o.spaceId);
    key("kind");
    string(rawValue(o.kind));
    key("coordSpace");
    string(rawValue(o.coordSpace));
    key("anchors");
    m_out += '[';
    for (qsizetype i = 0; i < o.anchors.size(); ++i) {
        // A comma goes only between elements: two anchors give {...},{...}.
        if (i > 0)
            m_out += ',';
        write(o.anchors[i]);
    }
    m_out += ']';
    key("updatedAt");
    date(o.updatedAt);
    key("version");
    integer(o.version);
    // The frame is nested as its own object with x, y, width and height.
    if (o.canvas) {
        key("canvas");
        m_out += "{\"x\":";
        number(o.canvas->x);
        key("y");
        number(o.canvas->y);
        key("width");
        number(o.canvas->width);
        key("height");
        number(o.canvas->height);
        m_out += '}';
    }
    if (o.color) {
        key("color");
        string(*o.color);
    }
    if (o.text) {
        key("text");
        string(*o.text);
    }
    if (o.inkData) {
        key("inkData");
        bytes(*o.inkData);
    }
    if (o.richText) {
        key("richText");
        bytes(*o.richText);
    }
    if (o.deletedAt) {
        key("deletedAt");
        date(*o.deletedAt);
    }
    m_out += '}';
}

void JournalJsonWriter::write(const WorkspaceLink& l) {
    m_out += "{\"id\":";
    uuid(l.id);
    key("projectId");
    uuid(l.projectId);
    key("spaceId");
    uuid(l.spaceId);
    key("srcObjectId");
    uuid(l.srcObjectId);
    key("dstObjectId");
    uuid(l.dstObjectId);
    key("kind");
    string(rawValue(l.kind));
    key("updatedAt");
    date(l.updatedAt);
    key("version");
    integer(l.version);
    if (l.deletedAt) {
        key("deletedAt");
        date(*l.deletedAt);
    }
    m_out += '}';
}

void JournalJsonWriter::write(const Change& c) {
    m_out += "{\"entityType\":";
    string(rawValue(c.entityType));
    key("entityId");
    uuid(c.entityId);
    key("op");
    string(rawValue(c.op));
    key("at");
    date(c.at);
    if (c.object) {
        key("object");
        write(*c.object);
    }
    if (c.link) {
        key("link");
        write(*c.link);
    }
    // Only a change that has a server number carries seq.
    if (c.seq) {
        key("seq");
        integer(*c.seq);
    }
    m_out += '}';
}

void JournalJsonWriter::write(const EntityRecord& e) {
    m_out += "{\"id\":";
    uuid(e.id);
    if (e.object) {
        key("object");
        write(*e.object);
    }
    if (e.link) {
        key("link");
        write(*e.link);
    }
    if (e.tombstone) {
        key("tombstone");
        date(*e.tombstone);
    }
    m_out += '}';
}

void JournalJsonWriter::write(const OutboxRecord& r, const EntityRecord* entity) {
    m_out += "{\"entityId\":";
    uuid(r.entityId);
    if (r.change) {
        key("change");
        // A local edit queues the upsert of the very value the record gives its entity: named, not
        // written twice.
        const bool upsertOfEntity = entity && ((entity->object && r.change->isUpsertOf(*entity->object)) ||
                                               (entity->link && r.change->isUpsertOf(*entity->link)));
        if (upsertOfEntity)
            m_out += "\"upsert\"";
        else
            write(*r.change);
    }
    m_out += '}';
}
