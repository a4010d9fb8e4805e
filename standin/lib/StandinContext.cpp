/*
 * Holds what the route modules share, and the reply helpers they use. The constructor prepares the
 * data folder and opens the database and signer in it, then builds the stores and registers their
 * owner purges. caller identifies a bearer token, and authenticate and openJson turn its refusals
 * into replies. The request log has its own mutex, and trimLog keeps it within its count and bytes
 * after each change.
 */
#include "StandinContext.h"

#include "ConcurrencyLimit.h"
#include "LibraryStore.h"
#include "SyncStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <httplib.h>

namespace standin {

// Returns the first match in arrival order; an absent header and one sent empty both give an empty
// string.
QString RecordedRequest::header(const QString& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool RecordedRequest::hasHeader(const QString& name) const {
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {
// Creates a folder readable by its owner only. A folder that exists keeps its mode unless it is
// the stand-in's own (the data folder may be one the user named, even a shared one).
void makeOwnerOnlyFolder(const QString& path, bool ours) {
    // Checked before mkpath, since afterwards a folder just created could not be told from an old
    // one.
    const bool existed = QFileInfo::exists(path);
    QDir().mkpath(path);
    if (!existed || ours)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

// The comma expression creates the data folder before the database file's path is built; m_options
// is declared before m_db, so it is already set here.
StandinContext::StandinContext(StandinOptions options)
    : m_options(std::move(options)),
      m_db((makeOwnerOnlyFolder(m_options.dataDir, false),
            QDir(m_options.dataDir).filePath(QStringLiteral("standin.sqlite"))),
           std::chrono::milliseconds(m_options.statementTimeLimitMs)),
      m_signer(QDir(m_options.dataDir).filePath(QStringLiteral("token-secret.key"))) {
    makeOwnerOnlyFolder(filesDir(), true);
    m_sync = std::make_unique<SyncStore>(m_db, m_options.syncPageChanges);
    m_library = std::make_unique<LibraryStore>(*this);
    // The lambdas capture this, so these purges are valid only while the context lives.
    addOwnerPurge([this](const QString& userId) { m_sync->deleteOwner(userId); });
    addOwnerPurge([this](const QString& userId) { m_library->deleteOwner(userId); });
}

StandinContext::~StandinContext() = default;

QString StandinContext::filesDir() const {
    return QDir(m_options.dataDir).filePath(QStringLiteral("files"));
}

QDateTime StandinContext::now() const {
    // Adds the tests' offset, so token expiry and place turns that read now() move with it.
    return QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs.load());
}

QString StandinContext::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port.load());
}

QString StandinContext::issueToken(const TokenClaims& claims) const {
    return m_signer.sign(claims);
}

std::variant<TokenClaims, CallerRefusal> StandinContext::caller(const httplib::Request& req) const {
    const QString header = QString::fromStdString(req.get_header_value("Authorization"));
    const QString prefix = QStringLiteral("Bearer ");
    // The scheme must be exactly "Bearer " in that case with one space; anything else counts as no
    // token.
    if (!header.startsWith(prefix))
        return CallerRefusal{401, QStringLiteral("Sign in required.")};
    auto claims = m_signer.verify(header.mid(prefix.size()).trimmed(), now());
    if (!claims)
        return CallerRefusal{401, QStringLiteral("Your session has expired. Sign in again.")};
    if (m_callerCheck) {
        if (auto refusal = m_callerCheck(*claims))
            return *refusal;
    }
    return *claims;
}

std::optional<TokenClaims> StandinContext::authenticate(const httplib::Request& req, httplib::Response& res,
                                                        int refusalStatus) {
    auto found = caller(req);
    if (const auto* refusal = std::get_if<CallerRefusal>(&found)) {
        // A refusal without its own status, such as one from the caller check, takes
        // refusalStatus; the 401s above carry theirs.
        replyError(res, refusal->status.value_or(refusalStatus), refusal->message);
        return std::nullopt;
    }
    return std::get<TokenClaims>(std::move(found));
}

std::optional<JsonCall> StandinContext::openJson(const httplib::Request& req, httplib::Response& res,
                                                 int refusalStatus) {
    auto caller = authenticate(req, res, refusalStatus);
    if (!caller)
        return std::nullopt;
    auto body = jsonBody(req, res);
    if (!body)
        return std::nullopt;
    return JsonCall{std::move(*caller), std::move(*body)};
}

void StandinContext::setGate(const std::string& method, const std::string& pattern, RouteGate gate) {
    std::lock_guard lock(m_gateMutex);
    m_gates.push_back(GateRule{method, std::regex(pattern), gate});
}

RouteGate StandinContext::gate(const std::string& method, const std::string& path) const {
    {
        std::lock_guard lock(m_gateMutex);
        // Searched newest first, so the last matching setGate wins even when an older pattern also
        // matches.
        for (auto it = m_gates.rbegin(); it != m_gates.rend(); ++it)
            if (it->method == method && std::regex_match(path, it->pattern))
                return it->gate;
    }
    // Unmatched routes need sign-in under either prefix, for example "/api/reader/books" but not
    // "/api/readers"; none has its own check or places.
    const bool backend = path.rfind("/api/reader/", 0) == 0 || path.rfind("/api/case-files/", 0) == 0;
    return RouteGate{m_options.maxBodyBytes, backend, {}};
}

std::shared_ptr<ConcurrencyLimit> StandinContext::places(int total, int perKey, const QString& busyMessage) {
    // Turns of placeTurnMs are measured on this context's clock, so they advance with the tests'
    // offset too.
    return std::make_shared<ConcurrencyLimit>(ConcurrencyLimit::Limits{total, perKey, m_options.placeTurnMs},
                                              busyMessage, [this] { return now().toMSecsSinceEpoch(); });
}

namespace {
// What an entry and each of its headers cost the log beyond their text: the objects that hold them
// (a header: two strings and their pair).
constexpr qint64 kEntryOverhead = 256;
constexpr qint64 kHeaderOverhead = 112;

// QChar is two bytes, so "Host: localhost:80" costs (4 + 12) × 2 + 112 = 144 bytes.
qint64 headerBytes(const QString& name, const QString& value) {
    return (name.size() + value.size()) * qint64(sizeof(QChar)) + kHeaderOverhead;
}

// An entry's size as the log counts it against its byte limit.
qint64 loggedBytes(const RecordedRequest& request) {
    // Text fields count two bytes per character; the body, a QByteArray, counts one per byte.
    qint64 bytes = kEntryOverhead + (request.method.size() + request.path.size() + request.query.size()) *
                                        qint64(sizeof(QChar));
    for (const auto& [name, value] : request.headers)
        bytes += headerBytes(name, value);
    return bytes + request.body.size();
}
} // namespace

qint64 StandinContext::record(RecordedRequest request) {
    // A flood of headers (up to the server's header cap, tens of thousands of small ones) is kept
    // only up to the entry's share: the rest is counted, not held.
    qint64 kept = 0;
    // The lambda keeps a running total, so find_if stops at the first header whose cumulative cost
    // passes the limit; it and every later header are dropped.
    const auto firstDropped =
        std::find_if(request.headers.begin(), request.headers.end(), [&](const auto& h) {
            kept += headerBytes(h.first, h.second);
            return kept > m_options.requestLogHeaderBytes;
        });
    request.droppedHeaders = int(request.headers.end() - firstDropped);
    request.headers.erase(firstDropped, request.headers.end());
    // Erasing keeps the vector's capacity; shrinking gives back what a flood of headers took.
    request.headers.shrink_to_fit();
    std::lock_guard lock(m_logMutex);
    // Given under the lock, so serials rise in log order and are not reused, even after
    // clearRequests.
    request.serial = m_nextSerial++;
    m_logBytes += loggedBytes(request);
    m_log.push_back(std::move(request));
    trimLog();
    // trimLog always keeps the newest entry, so back() is the one just added.
    return m_log.back().serial;
}

void StandinContext::setRecordedBody(qint64 serial, const std::string& whole) {
    const QByteArray body(whole.data(),
                          qsizetype(std::min<qint64>(qint64(whole.size()), m_options.requestLogBodyBytes)));
    std::lock_guard lock(m_logMutex);
    // Searched from the newest end; when the serial was already trimmed away, nothing changes.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
        if (it->serial == serial) {
            // Adjusts by the difference, since the entry may already hold a body being replaced.
            m_logBytes += body.size() - it->body.size();
            it->body = body;
            trimLog();
            return;
        }
}

// Drops the oldest entries beyond the count or byte limit; the newest stays, its body emptied
// when it alone exceeds the bytes (its line and kept headers are within requestLogHeaderBytes). Called with
// the log locked.
void StandinContext::trimLog() {
    // A limit of zero or less means no count limit: the current size never exceeds itself.
    const qsizetype maxCount =
        m_options.requestLogLimit > 0 ? m_options.requestLogLimit : qsizetype(m_log.size());
    qsizetype drop = 0;
    // Stops with one entry left; with a limit of 3 and 5 entries within bytes, drop reaches 2.
    // Sizes are subtracted one by one before a single erase.
    while (qsizetype(m_log.size()) - drop > 1 &&
           (qsizetype(m_log.size()) - drop > maxCount || m_logBytes > m_options.requestLogMaxBytes)) {
        m_logBytes -= loggedBytes(m_log[drop]);
        ++drop;
    }
    m_log.erase(m_log.begin(), m_log.begin() + drop);
    // Only the newest can still exceed the bytes here; emptying its body leaves its line and kept
    // headers.
    if (m_logBytes > m_options.requestLogMaxBytes && !m_log.empty()) {
        m_logBytes -= m_log.back().body.size();
        m_log.back().body.clear();
    }
}

std::vector<RecordedRequest> StandinContext::requests() const {
    std::lock_guard lock(m_logMutex);
    return m_log;
}

void StandinContext::clearRequests() {
    std::lock_guard lock(m_logMutex);
    m_log.clear();
    m_logBytes = 0;
}

qint64 StandinContext::requestLogBytes() const {
    std::lock_guard lock(m_logMutex);
    return m_logBytes;
}

bool StandinContext::roomFor(const QString& userId, qint64 more, httplib::Response& res) {
    // Both stores count what the user already keeps; a total exactly at the limit still fits.
    const qint64 used = m_library->storedBytes(userId) + m_sync->loggedBytes(userId);
    if (used + more <= m_options.maxStoredBytesPerUser)
        return true;
    replyError(
        res, 507,
        QStringLiteral("Your storage on the server is full. Delete documents or projects you no longer "
                       "need."));
    return false;
}

void StandinContext::addOwnerPurge(std::function<void(const QString&)> purge) {
    std::lock_guard lock(m_purgeMutex);
    m_purges.push_back(std::move(purge));
}

void StandinContext::purgeOwner(const QString& userId) {
    std::vector<std::function<void(const QString&)>> purges;
    {
        std::lock_guard lock(m_purgeMutex);
        // Copied under the lock and run outside it, so a purge that calls addOwnerPurge does not
        // deadlock on this mutex.
        purges = m_purges;
    }
    for (const auto& purge : purges)
        purge(userId);
}

bool StandinContext::pause(int ms) {
    std::unique_lock lock(m_stopMutex);
    // wait_for returns the predicate's value, so a stop during the wait wakes it early and gives
    // false; a full wait gives true.
    return !m_stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

void StandinContext::beginStopping() {
    {
        // Set under the mutex so a waiter cannot check the flag, miss the change and then sleep
        // through the notification.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
}

void replyJson(httplib::Response& res, int status, const QJsonDocument& body) {
    res.status = status;
    res.set_content(body.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void replyJson(httplib::Response& res, int status, const QJsonObject& body) {
    replyJson(res, status, QJsonDocument(body));
}

void replyError(httplib::Response& res, int status, const QString& message) {
    replyJson(res, status, QJsonObject{{QStringLiteral("error"), message}});
}

bool storableText(const QString& text, httplib::Response& res) {
    if (text.isValidUtf16())
        return true;
    replyError(res, 400,
               QStringLiteral("The request holds text that is not valid Unicode (a lone surrogate)."));
    return false;
}

bool sentAsJson(const httplib::Request& req, httplib::Response& res) {
    // Parameters after ';' are ignored, so "application/json; charset=utf-8" passes, in any case.
    const QString type = contentType(req).section(u';', 0, 0).trimmed();
    if (type.compare(QStringLiteral("application/json"), Qt::CaseInsensitive) == 0)
        return true;
    replyError(res, 415, QStringLiteral("Send the request body as application/json."));
    return false;
}

std::optional<QJsonObject> jsonBody(const httplib::Request& req, httplib::Response& res) {
    if (!sentAsJson(req, res))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    // Valid JSON that is not an object, such as an array or a number, is refused like a parse
    // error.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        replyError(res, 400, QStringLiteral("The request body is not a JSON object."));
        return std::nullopt;
    }
    return doc.object();
}

namespace {
constexpr const char* kRawMultipartType = "X-Standin-Multipart-Content-Type";
}

void keepMultipartRaw(httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    if (QString::fromStdString(type).trimmed().startsWith(QStringLiteral("multipart/form-data"),
                                                          Qt::CaseInsensitive)) {
        // The value moves to another header name, which contentType checks first, so the route
        // still sees the client's type.
        req.headers.erase("Content-Type");
        req.headers.emplace(kRawMultipartType, type);
    }
}

QString contentType(const httplib::Request& req) {
    if (req.has_header(kRawMultipartType))
        return QString::fromStdString(req.get_header_value(kRawMultipartType));
    return QString::fromStdString(req.get_header_value("Content-Type"));
}

QString httpDate(const QDateTime& time) {
    // The C locale keeps day and month names in English whatever the system's locale, as HTTP
    // dates require.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

} // namespace standin
