/*
 * Reads a sync request body into a SyncRequest, or into one error text of the form "path: what"
 * for the first breach found. parseSyncRequest checks spaceId, cursor and the changes list, then
 * passes each change to a single Checker. The Checker's helpers validate field by field and keep
 * only the first failure, but they keep walking, so later breaches in the same change are checked
 * and not reported. The first failing change ends the parse, and nothing from the request is
 * returned.
 */
#include "SyncWire.h"

#include "WireText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace standin {

namespace {

// Walks one JSON value and records the first breach with the path that leads to it.
class Checker {
public:
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Only the first message is kept, so the error names the earliest breach in walk order. Always
    // returns false.
    bool fail(const QString& path, const QString& what) {
        if (m_error.isEmpty())
            m_error = path + QStringLiteral(": ") + what;
        return false;
    }

    // A key present with a JSON null counts as missing, so an optional key may be null. A required
    // key that is null fails as missing.
    static bool absent(const QJsonObject& o, const QString& key) {
        return !o.contains(key) || o.value(key).isNull();
    }

    // A value that is not JSON text fails whatever canonicalUuid makes of its text conversion. On
    // success the canonical form is returned, so UUIDs in either case compare equal later.
    std::optional<QString> uuid(const QJsonObject& o, const QString& key, const QString& path,
                                bool required) {
        if (absent(o, key)) {
            if (required)
                fail(path + u'.' + key, QStringLiteral("required UUID is missing"));
            return std::nullopt;
        }
        const auto canonical = wire::canonicalUuid(o.value(key).toString());
        if (!o.value(key).isString() || !canonical) {
            fail(path + u'.' + key, QStringLiteral("expected a hyphenated UUID text"));
            return std::nullopt;
        }
        return canonical;
    }

    // Returns nullopt both for an absent optional date and for a malformed one. Callers tell these
    // apart through failed(), not through the result.
    std::optional<qint64> date(const QJsonObject& o, const QString& key, const QString& path, bool required) {
        if (absent(o, key)) {
            if (required)
                fail(path + u'.' + key, QStringLiteral("required date is missing"));
            return std::nullopt;
        }
        const auto secs =
            o.value(key).isString() ? wire::parseIsoSeconds(o.value(key).toString()) : std::nullopt;
        if (!secs)
            fail(path + u'.' + key, QStringLiteral("expected an ISO 8601 date in whole seconds ending in Z"));
        return secs;
    }

    // Only checks and returns nothing. The parsed number is not kept.
    void integer(const QJsonObject& o, const QString& key, const QString& path, bool required) {
        if (absent(o, key)) {
            if (required)
                fail(path + u'.' + key, QStringLiteral("required integer is missing"));
            return;
        }
        if (!wire::wholeNumber(o.value(key)))
            fail(path + u'.' + key, QStringLiteral("expected a whole JSON number"));
    }

    // There is no absence check, so a missing or null coordinate fails like a non-number.
    void number(const QJsonObject& o, const QString& key, const QString& path) {
        if (!o.value(key).isDouble())
            fail(path + u'.' + key, QStringLiteral("expected a JSON number"));
    }

    void text(const QJsonObject& o, const QString& key, const QString& path, bool required) {
        if (absent(o, key)) {
            if (required)
                fail(path + u'.' + key, QStringLiteral("required text is missing"));
            return;
        }
        if (!o.value(key).isString())
            fail(path + u'.' + key, QStringLiteral("expected a JSON text"));
    }

    // Enumerations are always required. A missing, null or non-text value, or text not exactly one
    // of the cases, fails. For the op key the message reads "expected one of upsert, delete".
    void enumeration(const QJsonObject& o, const QString& key, const QString& path,
                     const QStringList& cases) {
        if (absent(o, key) || !o.value(key).isString() || !cases.contains(o.value(key).toString()))
            fail(path + u'.' + key, QStringLiteral("expected one of ") + cases.join(QStringLiteral(", ")));
    }

    // Optional. AbortOnBase64DecodingErrors rejects any character outside the standard alphabet.
    // toLatin1 turns characters it cannot represent into '?', which then fails decoding.
    void bytes(const QJsonObject& o, const QString& key, const QString& path) {
        if (absent(o, key))
            return;
        const QJsonValue v = o.value(key);
        if (!v.isString() ||
            !QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors))
            fail(path + u'.' + key, QStringLiteral("expected standard Base64 text"));
    }

    void anchor(const QJsonValue& value, const QString& path) {
        if (!value.isObject()) {
            fail(path, QStringLiteral("expected an anchor object"));
            return;
        }
        const QJsonObject a = value.toObject();
        uuid(a, QStringLiteral("documentId"), path, true);
        uuid(a, QStringLiteral("pageId"), path, false);
        integer(a, QStringLiteral("pageIndex"), path, true);
        text(a, QStringLiteral("quoteExact"), path, false);
        text(a, QStringLiteral("label"), path, false);
        // quads is required even though every other anchor key is checked first. An empty outer
        // list, or empty inner lists, pass.
        const QJsonValue quads = a.value(QStringLiteral("quads"));
        if (!quads.isArray()) {
            fail(path + QStringLiteral(".quads"), QStringLiteral("expected a list of number lists"));
            return;
        }
        const QJsonArray lists = quads.toArray();
        for (qsizetype i = 0; i < lists.size(); ++i) {
            const QString at = path + QStringLiteral(".quads[%1]").arg(i);
            if (!lists[i].isArray()) {
                fail(at, QStringLiteral("expected a list of numbers"));
                return;
            }
            // Stops at the first non-number, so only one breach per anchor's quads is recorded.
            for (const QJsonValue& n : lists[i].toArray())
                if (!n.isDouble()) {
                    fail(at, QStringLiteral("expected a list of numbers"));
                    return;
                }
        }
    }

    // Every field is checked even after a failure. updatedAt is returned so change() can record
    // the payload's time without parsing the date again.
    std::optional<qint64> object(const QJsonObject& o, const QString& path) {
        uuid(o, QStringLiteral("id"), path, true);
        uuid(o, QStringLiteral("projectId"), path, true);
        uuid(o, QStringLiteral("spaceId"), path, true);
        enumeration(o, QStringLiteral("kind"), path,
                    {QStringLiteral("highlight"), QStringLiteral("underline"), QStringLiteral("strikeout"),
                     QStringLiteral("excerpt"), QStringLiteral("comment"), QStringLiteral("ink"),
                     QStringLiteral("group"), QStringLiteral("callout"), QStringLiteral("brief"),
                     QStringLiteral("bookmark")});
        enumeration(o, QStringLiteral("coordSpace"), path,
                    {QStringLiteral("document"), QStringLiteral("canvas")});
        // canvas is optional, but when present it needs numeric x, y, width and height.
        if (!absent(o, QStringLiteral("canvas"))) {
            const QString at = path + QStringLiteral(".canvas");
            if (!o.value(QStringLiteral("canvas")).isObject()) {
                fail(at, QStringLiteral("expected a rectangle object"));
            } else {
                const QJsonObject c = o.value(QStringLiteral("canvas")).toObject();
                for (const char* key : {"x", "y", "width", "height"})
                    number(c, QString::fromLatin1(key), at);
            }
        }
        text(o, QStringLiteral("color"), path, false);
        text(o, QStringLiteral("text"), path, false);
        bytes(o, QStringLiteral("inkData"), path);
        bytes(o, QStringLiteral("richText"), path);
        // anchors is required, unlike the other list-like keys. An empty list passes.
        const QJsonValue anchors = o.value(QStringLiteral("anchors"));
        if (!anchors.isArray()) {
            fail(path + QStringLiteral(".anchors"), QStringLiteral("expected a list of anchors"));
        } else {
            const QJsonArray list = anchors.toArray();
            for (qsizetype i = 0; i < list.size(); ++i)
                anchor(list[i], path + QStringLiteral(".anchors[%1]").arg(i));
        }
        const auto updatedAt = date(o, QStringLiteral("updatedAt"), path, true);
        date(o, QStringLiteral("deletedAt"), path, false);
        integer(o, QStringLiteral("version"), path, true);
        return updatedAt;
    }

    // All five ids are required UUIDs. The two object ids are only checked for form, not looked
    // up.
    std::optional<qint64> link(const QJsonObject& o, const QString& path) {
        for (const char* key : {"id", "projectId", "spaceId", "srcObjectId", "dstObjectId"})
            uuid(o, QString::fromLatin1(key), path, true);
        enumeration(o, QStringLiteral("kind"), path,
                    {QStringLiteral("ink_link"), QStringLiteral("reference"), QStringLiteral("mindmap"),
                     QStringLiteral("reply")});
        const auto updatedAt = date(o, QStringLiteral("updatedAt"), path, true);
        date(o, QStringLiteral("deletedAt"), path, false);
        integer(o, QStringLiteral("version"), path, true);
        return updatedAt;
    }

    std::optional<WireChange> change(const QJsonValue& value, const QString& path) {
        if (!value.isObject()) {
            fail(path, QStringLiteral("expected a change object"));
            return std::nullopt;
        }
        const QJsonObject c = value.toObject();
        WireChange change;
        enumeration(c, QStringLiteral("entityType"), path,
                    {QStringLiteral("object"), QStringLiteral("link")});
        enumeration(c, QStringLiteral("op"), path, {QStringLiteral("upsert"), QStringLiteral("delete")});
        const auto entityId = uuid(c, QStringLiteral("entityId"), path, true);
        const auto at = date(c, QStringLiteral("at"), path, true);
        integer(c, QStringLiteral("seq"), path, false);
        // Both the "object" and "link" keys are validated whenever present, whatever entityType
        // says. Only the one matching entityType becomes the payload.
        std::optional<qint64> objectTime;
        std::optional<qint64> linkTime;
        if (!absent(c, QStringLiteral("object"))) {
            if (!c.value(QStringLiteral("object")).isObject())
                fail(path + QStringLiteral(".object"), QStringLiteral("expected a workspace object"));
            else
                objectTime =
                    object(c.value(QStringLiteral("object")).toObject(), path + QStringLiteral(".object"));
        }
        if (!absent(c, QStringLiteral("link"))) {
            if (!c.value(QStringLiteral("link")).isObject())
                fail(path + QStringLiteral(".link"), QStringLiteral("expected a workspace link"));
            else
                linkTime = link(c.value(QStringLiteral("link")).toObject(), path + QStringLiteral(".link"));
        }
        // A failure in any required field stops the change here. So entityId and at hold values
        // when they are dereferenced below.
        if (failed())
            return std::nullopt;
        change.entityType = c.value(QStringLiteral("entityType")).toString();
        change.op = c.value(QStringLiteral("op")).toString();
        change.entityId = *entityId;
        change.at = *at;
        const bool isObject = change.entityType == QStringLiteral("object");
        const QString payloadKey = isObject ? QStringLiteral("object") : QStringLiteral("link");
        // The payload's id and updatedAt were checked as required, so canonicalUuid succeeds and
        // the matching time is set. payloadId comes from the payload itself, not from entityId.
        if (!absent(c, payloadKey)) {
            change.payload = c.value(payloadKey).toObject();
            change.payloadId = *wire::canonicalUuid(change.payload->value(QStringLiteral("id")).toString());
            change.payloadUpdatedAt = isObject ? *objectTime : *linkTime;
        }
        // json keeps every received key, including seq and any payload that entityType does not
        // name. Only entityId is rewritten into canonical form.
        change.json = c;
        change.json.insert(QStringLiteral("entityId"), change.entityId);
        return change;
    }

private:
    QString m_error;
};

} // namespace

std::variant<SyncRequest, QString> parseSyncRequest(const QByteArray& body) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // An unparseable body, or one whose top level is not an object, gets a fixed message with no
    // path.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return QStringLiteral("The request body is not a JSON object.");
    const QJsonObject root = doc.object();
    Checker check;
    SyncRequest request;
    // All three top-level keys are checked before reporting, so the first breach among spaceId,
    // cursor and changes is the one returned.
    const auto spaceId = check.uuid(root, QStringLiteral("spaceId"), QStringLiteral("body"), true);
    const auto cursor = wire::wholeNumber(root.value(QStringLiteral("cursor")));
    if (!cursor)
        check.fail(QStringLiteral("body.cursor"), QStringLiteral("expected a whole JSON number"));
    const QJsonValue changes = root.value(QStringLiteral("changes"));
    if (!changes.isArray())
        check.fail(QStringLiteral("body.changes"), QStringLiteral("expected a list of changes"));
    if (check.failed())
        return check.error();
    request.spaceId = *spaceId;
    request.cursor = *cursor;
    const QJsonArray list = changes.toArray();
    // Changes are checked in order, and the first bad one returns its error. A malformed date in
    // the third change gives "body.changes[2].at: expected an ISO 8601 date in whole seconds
    // ending in Z". An empty list gives a request with no changes.
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto change = check.change(list[i], QStringLiteral("body.changes[%1]").arg(i));
        if (!change)
            return check.error();
        request.changes.push_back(std::move(*change));
    }
    return request;
}

} // namespace standin
