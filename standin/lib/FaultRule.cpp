/*
 * Builds fault rules in two ways. Static factories fill in method, path and action and leave every
 * other field at its default. Modifiers each return a changed copy, so calls chain, as in
 * replyError(...).persistent(). matches is the test the injector applies: the method, when set, is
 * compared without regard to case, then the path is compared whole or as a prefix.
 */
#include "FaultRule.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace standin {

FaultRule FaultRule::reply(const QString& method, const QString& path, int status, const QByteArray& body,
                           const QByteArray& contentType) {
    FaultRule rule;
    rule.method = method;
    rule.path = path;
    rule.status = status;
    rule.body = body;
    rule.contentType = contentType;
    return rule;
}

FaultRule FaultRule::replyError(const QString& method, const QString& path, int status,
                                const QString& message) {
    const QJsonObject body{{QStringLiteral("error"), message}};
    // Compact JSON: the message "Not yours." gives the body {"error":"Not yours."}.
    return reply(method, path, status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

FaultRule FaultRule::redirect(const QString& method, const QString& path, int status,
                              const QByteArray& location) {
    // Both the body and the content type are empty; the target travels only in the Location
    // header.
    return reply(method, path, status, {}, {}).withHeader("Location", location);
}

FaultRule FaultRule::closeConnection(const QString& method, const QString& path) {
    FaultRule rule;
    rule.method = method;
    rule.path = path;
    rule.action = Action::CloseConnection;
    return rule;
}

FaultRule FaultRule::delay(const QString& method, const QString& path, int delayMs) {
    FaultRule rule;
    rule.method = method;
    rule.path = path;
    rule.action = Action::Delay;
    rule.delayMs = delayMs;
    return rule;
}

FaultRule FaultRule::cutStream(const QString& method, const QString& path, int status, const QByteArray& body,
                               const QByteArray& contentType) {
    // Status, body and content type come from reply; only the action differs.
    FaultRule rule = reply(method, path, status, body, contentType);
    rule.action = Action::CutStream;
    return rule;
}

FaultRule FaultRule::hold(const QString& method, const QString& path) {
    FaultRule rule;
    rule.method = method;
    rule.path = path;
    rule.action = Action::Hold;
    return rule;
}

FaultRule FaultRule::largeBody(const QString& method, const QString& path, qint64 bytes, Framing framing,
                               const QByteArray& contentType) {
    // The status is fixed at 200 and the body left empty; the filler's size lives in bodyBytes.
    FaultRule rule = reply(method, path, 200, {}, contentType);
    rule.action = Action::LargeBody;
    rule.bodyBytes = bytes;
    rule.framing = framing;
    return rule;
}

FaultRule FaultRule::prefix() const {
    FaultRule copy = *this;
    copy.pathIsPrefix = true;
    return copy;
}

FaultRule FaultRule::persistent() const {
    // always is -1, which FaultInjector::take never counts down.
    return repeated(always);
}

FaultRule FaultRule::repeated(int count) const {
    FaultRule copy = *this;
    copy.times = count;
    return copy;
}

FaultRule FaultRule::after(int ms) const {
    FaultRule copy = *this;
    // Sets the same delayMs field that delay() fills, so on a Delay rule it replaces that delay
    // instead of adding to it.
    copy.delayMs = ms;
    return copy;
}

FaultRule FaultRule::untilReleased() const {
    FaultRule copy = *this;
    copy.held = true;
    return copy;
}

FaultRule FaultRule::withHeader(const QByteArray& name, const QByteArray& value) const {
    FaultRule copy = *this;
    // Appended, so two calls with the same name keep both pairs.
    copy.headers.emplace_back(name, value);
    return copy;
}

bool FaultRule::matches(const QString& requestMethod, const QString& requestPath) const {
    // An empty method matches any request; otherwise "get" matches "GET".
    if (!method.isEmpty() && method.compare(requestMethod, Qt::CaseInsensitive) != 0)
        return false;
    // Path comparison is case-sensitive; with prefix, "/upload/" matches "/upload/a.pdf" but not
    // "/upload".
    return pathIsPrefix ? requestPath.startsWith(path) : requestPath == path;
}

} // namespace standin
