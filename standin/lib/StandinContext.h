#pragma once

#include "ConcurrencyLimit.h"
#include "FaultInjector.h"
#include "StandinDatabase.h"
#include "TokenSigner.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <utility>
#include <variant>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace standin {

class LibraryStore;
class SyncStore;

struct StandinOptions {
    QString dataDir;
    quint16 port = 0; // 0 picks a free port
    bool demo = false;
    qint64 maxUploadBytes = 50 * 1024 * 1024;
    // How many fetches of a space's documents list a new upload as "processing" before it
    // reaches its final status ("completed", or "failed" for bytes that are not a PDF).
    int processingFetches = 2;
    // The request log keeps the newest requests up to this count and up to this many bytes in all
    // (lines, headers and bodies), so that a long local run does not hold every upload's body or
    // every flood of headers in memory; of each request it keeps the headers within
    // requestLogHeaderBytes and the first requestLogBodyBytes of its body.
    int requestLogLimit = 10000;
    qint64 requestLogMaxBytes = 16 * 1024 * 1024;
    qint64 requestLogHeaderBytes = 16 * 1024;
    qint64 requestLogBodyBytes = 1024 * 1024;
    // Serve the development routes ("/identity/dev/outbox", "/identity/dev/firm-keys"), which need
    // no sign-in: anyone who reaches the port could read every mail and code, or sign in as anyone.
    bool developmentRoutes = false;

    // Bounds that keep one client's slow or costly requests from stalling everyone else's.
    // Every statement's time limit, and the tighter one of a search's full-text query.
    int statementTimeLimitMs = 10000;
    int searchTimeLimitMs = 2000;
    // Workers serving connections at once; a connection idle between requests gives its worker
    // up after keepAliveIdleMs.
    int workerThreads = 64;
    int keepAliveIdleMs = 5000;
    int keepAliveMaxRequests = 100;
    // Connections waiting for a request without a worker (idle ones, and ones whose request head
    // or small body is still coming), and the bytes they have sent so far; beyond either, the one
    // that has waited longest is closed.
    int maxWaitingConnections = 4096;
    qint64 maxWaitingBytes = 64 * 1024 * 1024;
    // Requests that may hold a worker for long, at once: file downloads (whose links carry no
    // account: shared by owner and link), signed-in uploads and large sync bodies (in all, and per
    // account), and answer streams. Together they leave most workers free. When all are held, a
    // request takes one back from a group that holds more than its share (at once from one two or
    // more ahead, after placeTurnMs from one just ahead; see ConcurrencyLimit), else it is answered
    // 503 at once.
    int placeTurnMs = 2000;
    int maxDownloads = 16;
    int maxUploads = 16;
    int maxUploadsPerUser = 4;
    int maxLargeSyncBodies = 3;
    int maxLargeSyncBodiesPerUser = 1;
    int maxAnswerStreams = 16;
    int maxAnswerStreamsPerUser = 2;
    // A request's line and headers must all arrive within headerTimeoutMs of its first byte and
    // hold at most maxHeaderBytes; its body within bodyTimeoutMs plus the time of its size at
    // bodyMinBytesPerSecond. Bodies wait for their last byte without a worker (one of up to 64 KB
    // before it is judged, a larger one once admitted), except those that hold a place (uploads,
    // large syncs): a worker reads them as they come, at that rate on average from their start,
    // bodyRateGraceMs late at most.
    int headerTimeoutMs = 5000;
    qint64 maxHeaderBytes = 64 * 1024;
    int bodyTimeoutMs = 5000;
    qint64 bodyMinBytesPerSecond = 256 * 1024;
    int bodyRateGraceMs = 1000;
    int writeTimeoutMs = 10000;
    // A download's reader must take at least downloadMinBytesPerSecond over every
    // downloadRateWindowMs (after the first), or the download ends and gives its place back.
    qint64 downloadMinBytesPerSecond = 12 * 1024;
    int downloadRateWindowMs = 10000;
    // The body a route accepts unless it sets its own limit (StandinContext::limitBody).
    qint64 maxBodyBytes = 1024 * 1024;
    // The workspace changes a sync request may carry: a client pushes all of its outbox at once.
    qint64 maxSyncBodyBytes = 64 * 1024 * 1024;
    // A sync request applies its changes and reads the log this many at a time, each page in a
    // write turn of its own, so that one large push never holds other users' syncs for long.
    int syncPageChanges = 2000;
    // What one user may keep on the server: stored files and the workspace change logs.
    qint64 maxStoredBytesPerUser = qint64(10) * 1024 * 1024 * 1024;
};

// Why an extra check refuses a backend caller.
struct CallerRefusal {
    std::optional<int> status; // nothing: the status the route asks authenticate for
    QString message;
};

// What a route accepts before its body is read: the largest body, whether the caller must send
// the bearer token of a usable account, and a check of the route's own on the headers (an upload
// link's key). Checked on the headers alone, so a refused body is never read.
struct RouteGate {
    qint64 maxBody = 0;
    bool signIn = false;
    std::function<std::optional<CallerRefusal>(const httplib::Request&)> admit;
    // After the checks, for a body beyond the small: the request's place among the route's in
    // progress, taken under the keys placeKeys names and held until the request ends; refused as
    // Busy when there is none.
    std::shared_ptr<ConcurrencyLimit> places = {};
    std::function<QStringList(const httplib::Request&)> placeKeys = {};
};

// A signed-in caller and the JSON object it sent: the opening of most backend routes.
struct JsonCall {
    TokenClaims caller;
    QJsonObject body;
};

// One request as the stand-in received it, for tests that check the exact wire.
struct RecordedRequest {
    QString method;
    QString path;
    QString query;
    std::vector<std::pair<QString, QString>> headers;
    // Filled in once the server has read it: before the route runs, or before an injected fault
    // acts. Multipart bodies are kept raw.
    QByteArray body;
    qint64 serial = 0; // the request's number in the log, from 1
    // Headers the log did not keep: those after the entry's first requestLogHeaderBytes.
    int droppedHeaders = 0;

    QString header(const QString& name) const; // first value, case-insensitive name; empty when absent
    bool hasHeader(const QString& name) const;
};

// Everything the route modules share: options, storage, tokens, the request log and the clock.
class StandinContext {
public:
    explicit StandinContext(StandinOptions options);
    ~StandinContext();
    StandinContext(const StandinContext&) = delete;
    StandinContext& operator=(const StandinContext&) = delete;

    const StandinOptions& options() const { return m_options; }
    StandinDatabase& db() { return m_db; }
    const TokenSigner& signer() const { return m_signer; }
    QString filesDir() const; // where stored files live

    // The current time; tests may shift it forward (expiry of codes and tokens, the time replies
    // carry in "Date").
    QDateTime now() const;
    void advanceClock(qint64 seconds) { m_clockOffsetMs += seconds * 1000; }
    void advanceClockMs(qint64 ms) { m_clockOffsetMs += ms; }

    // The origin the server listens on, "http://127.0.0.1:<port>", once started.
    QString origin() const;
    void setPort(quint16 port) { m_port = port; }

    QString issueToken(const TokenClaims& claims) const;

    // The caller of a backend route, or nothing after writing 401 {"error": ...} to res. A caller
    // that the caller check refuses (an unverified email account) is answered with refusalStatus,
    // one whose account was deleted with 401.
    std::optional<TokenClaims> authenticate(const httplib::Request& req, httplib::Response& res,
                                            int refusalStatus = 403);

    // The caller and its JSON body, or nothing after replying 401/403 or 400 (see authenticate and
    // jsonBody).
    std::optional<JsonCall> openJson(const httplib::Request& req, httplib::Response& res,
                                     int refusalStatus = 403);

    // Sets the gate of the routes whose method and path match pattern (a whole-path regex); the
    // last one set wins. Others get maxBodyBytes, and need a token when their path is a backend
    // one under "/api/reader/" or "/api/case-files/".
    void setGate(const std::string& method, const std::string& pattern, RouteGate gate);
    RouteGate gate(const std::string& method, const std::string& path) const;
    // The caller of the request's bearer token, or why it is refused: no token, a forged or
    // expired one, or one the caller check refuses (a deleted or unverified account, a session
    // ended by a password reset).
    std::variant<TokenClaims, CallerRefusal> caller(const httplib::Request& req) const;

    // Places for requests of one kind that hold a worker or memory for long (see ConcurrencyLimit),
    // taken in turns of placeTurnMs on this context's clock.
    std::shared_ptr<ConcurrencyLimit> places(int total, int perKey, const QString& busyMessage);

    // Logs a request and returns its serial; setRecordedBody fills in the body read later, its
    // first requestLogBodyBytes.
    qint64 record(RecordedRequest request);
    void setRecordedBody(qint64 serial, const std::string& body);
    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    // What the log holds now, as it counts against requestLogMaxBytes.
    qint64 requestLogBytes() const;

    // Injected faults per method and path (see FaultRule). Every request passes through them,
    // whichever family of routes serves it.
    FaultInjector& faults() { return m_faults; }

    // The workspace change logs (sync endpoint) and the library: spaces, cases, case files,
    // court orders, uploads and stored files, with the seeding helpers for tests.
    SyncStore& sync() { return *m_sync; }
    LibraryStore& library() { return *m_library; }

    // Whether the user may store `more` bytes beyond what the server keeps for them already (their
    // files and workspace change logs) within maxStoredBytesPerUser; else false after replying
    // 507 to res.
    bool roomFor(const QString& userId, qint64 more, httplib::Response& res);

    // Removes everything the stand-in keeps for a user (account deletion). Each family of routes
    // adds the purge of its own tables with addOwnerPurge; the library and sync stores are in.
    void addOwnerPurge(std::function<void(const QString& userId)> purge);
    void purgeOwner(const QString& userId);

    // Waits up to ms milliseconds; returns false at once when the server is stopping, so that
    // delayed and throttled replies never hold up stop().
    bool pause(int ms);
    void beginStopping();
    void endStopping() { m_stopping = false; }
    bool isStopping() const { return m_stopping.load(); }

    // Hooks that identity routes may install: extra checks on a backend caller (for example,
    // that an email account has verified its address).
    void setCallerCheck(std::function<std::optional<CallerRefusal>(const TokenClaims&)> check) {
        m_callerCheck = std::move(check);
    }
    // The account's current session epoch (see TokenClaims), for tokens issued outside a sign-in.
    void setSessionEpochs(std::function<qint64(const QString& userId)> epochOf) {
        m_sessionEpoch = std::move(epochOf);
    }
    qint64 sessionEpoch(const QString& userId) const { return m_sessionEpoch ? m_sessionEpoch(userId) : 0; }

private:
    void trimLog();

    struct GateRule {
        std::string method;
        std::regex pattern;
        RouteGate gate;
    };
    mutable std::mutex m_gateMutex;
    std::vector<GateRule> m_gates;

    StandinOptions m_options;
    StandinDatabase m_db;
    TokenSigner m_signer;
    std::atomic<quint16> m_port{0};
    std::atomic<qint64> m_clockOffsetMs{0};
    mutable std::mutex m_logMutex;
    std::vector<RecordedRequest> m_log;
    qint64 m_nextSerial = 1;
    std::function<std::optional<CallerRefusal>(const TokenClaims&)> m_callerCheck;
    std::function<qint64(const QString&)> m_sessionEpoch;
    qint64 m_logBytes = 0;
    FaultInjector m_faults;
    std::unique_ptr<SyncStore> m_sync;
    std::unique_ptr<LibraryStore> m_library;
    std::mutex m_purgeMutex;
    std::vector<std::function<void(const QString&)>> m_purges;
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    std::atomic<bool> m_stopping{false};
};

// Reply helpers shared by the route modules.
// `time` as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), the form of the "Date" header.
QString httpDate(const QDateTime& time);
void replyJson(httplib::Response& res, int status, const QJsonObject& body);
void replyJson(httplib::Response& res, int status, const QJsonDocument& body);
void replyError(httplib::Response& res, int status, const QString& message);
// The request body as a JSON object, or nothing after writing 415 (not sent as
// "application/json") or 400 {"error"} to res. The type keeps a page in a browser from posting
// JSON as a plain form would.
std::optional<QJsonObject> jsonBody(const httplib::Request& req, httplib::Response& res);
// Whether a text the server keeps is valid UTF-16; else false after writing 400. A lone surrogate
// (JSON "\ud800") would be kept as another text ("?"): it is kept exactly or, here, not at all.
bool storableText(const QString& text, httplib::Response& res);
// Whether the request's body was sent as "application/json"; else false after writing 415.
bool sentAsJson(const httplib::Request& req, httplib::Response& res);

// The stand-in reads multipart bodies raw (so that the request log holds them byte for byte):
// keepMultipartRaw moves a multipart "Content-Type" aside before httplib reads the body, and
// contentType gives a route the type the client sent either way.
void keepMultipartRaw(httplib::Request& req);
QString contentType(const httplib::Request& req);

} // namespace standin
