#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace standin {

// One injected misbehaviour of the stand-in, matched by method and path. Tests add rules through
// StandinContext::faults() and remove them with FaultInjector::remove() or clear().
//
//   faults.add(FaultRule::reply("POST", "/api/reader/sync", 500, "<html>down</html>", "text/html"));
//   faults.add(FaultRule::replyError("GET", "/api/reader/spaces", 403, "Not yours.").persistent());
//   faults.add(FaultRule::closeConnection("PUT", "/upload/").prefix());
//   faults.add(FaultRule::delay("GET", "/api/reader/cases", 800));
//   faults.add(FaultRule::cutStream("POST", "/api/reader/ask", 200, "data: {...}\n\n"));
//   const int held = faults.add(FaultRule::hold("DELETE", "/api/reader/account")); ... faults.release(held);
//   faults.add(FaultRule::redirect("GET", "/api/reader/spaces", 307, "http://127.0.0.2:9/elsewhere"));
//   const int big = faults.add(FaultRule::largeBody("POST", "/api/reader/sync", 1 << 30,
//                                                   FaultRule::Framing::Chunked));
struct FaultRule {
    enum class Action {
        Reply,           // answer with status, body and content type instead of the route
        CloseConnection, // read the request, then drop the connection without a byte of reply
        Delay,           // let the route run, then hold its reply back by delayMs
        CutStream,       // send status and body under a longer announced length, then drop the connection
        Hold,            // let the route run, then hold its reply back until the test releases the rule
        LargeBody,       // status 200 and bodyBytes of filler with no Content-Length, framed as `framing`
    };
    // How a LargeBody reply marks its end: "Transfer-Encoding: chunked", or closing the connection.
    enum class Framing { Chunked, UntilClose };
    static constexpr int always = -1;

    QString method; // "GET", "POST", ...; empty matches every method
    QString path;   // the request path without query, percent-decoded
    bool pathIsPrefix = false;
    Action action = Action::Reply;
    int status = 500;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::vector<std::pair<QByteArray, QByteArray>> headers; // extra reply headers
    int delayMs = 0;                                        // waited before Reply and CloseConnection too
    qint64 bodyBytes = 0;                                   // LargeBody
    Framing framing = Framing::Chunked;                     // LargeBody
    int times = 1;     // how many requests it applies to; `always` until removed
    bool held = false; // Reply, CloseConnection and LargeBody: act only once the test releases the rule
    int id = 0;        // set by FaultInjector::add; what a held reply waits on

    static FaultRule reply(const QString& method, const QString& path, int status,
                           const QByteArray& body = {}, const QByteArray& contentType = "application/json");
    // A reply whose body is {"error": message}.
    static FaultRule replyError(const QString& method, const QString& path, int status,
                                const QString& message);
    // A reply with an empty body and a "Location" header.
    static FaultRule redirect(const QString& method, const QString& path, int status,
                              const QByteArray& location);
    static FaultRule closeConnection(const QString& method, const QString& path);
    static FaultRule delay(const QString& method, const QString& path, int delayMs);
    static FaultRule cutStream(const QString& method, const QString& path, int status, const QByteArray& body,
                               const QByteArray& contentType = "text/event-stream");
    // Tests that need a request in flight use this rather than a delay: nothing depends on time.
    static FaultRule hold(const QString& method, const QString& path);
    // A reply too large to hold, sent as fast as the client reads it; FaultInjector counts what went out.
    static FaultRule largeBody(const QString& method, const QString& path, qint64 bytes, Framing framing,
                               const QByteArray& contentType = "application/json");

    // Modifiers that return a changed copy.
    FaultRule prefix() const;
    FaultRule persistent() const;
    FaultRule repeated(int count) const;
    FaultRule after(int delayMs) const;
    // Waits for FaultInjector::release(id) before replying or closing.
    FaultRule untilReleased() const;
    FaultRule withHeader(const QByteArray& name, const QByteArray& value) const;

    bool matches(const QString& requestMethod, const QString& requestPath) const;
};

} // namespace standin
