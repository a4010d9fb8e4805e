#pragma once

#include "StandinDatabase.h"
#include "TokenSigner.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace standin {

struct StandinOptions {
    QString dataDir;
    quint16 port = 0; // 0 picks a free port
    bool demo = false;
    qint64 maxUploadBytes = 50 * 1024 * 1024;
};

// One request as the stand-in received it, for tests that check the exact wire.
struct RecordedRequest {
    QString method;
    QString path;
    QString query;
    std::vector<std::pair<QString, QString>> headers;
    QByteArray body;

    QString header(const QString& name) const; // first value, case-insensitive name; empty when absent
    bool hasHeader(const QString& name) const;
};

// Everything the route modules share: options, storage, tokens, the request log and the clock.
class StandinContext {
public:
    explicit StandinContext(StandinOptions options);

    const StandinOptions& options() const { return m_options; }
    StandinDatabase& db() { return m_db; }
    const TokenSigner& signer() const { return m_signer; }
    QString filesDir() const; // where stored files live

    // The current time; tests may shift it forward (expiry of codes and tokens).
    QDateTime now() const;
    void advanceClock(qint64 seconds) { m_clockOffset += seconds; }

    // The origin the server listens on, "http://127.0.0.1:<port>", once started.
    QString origin() const;
    void setPort(quint16 port) { m_port = port; }

    QString issueToken(const TokenClaims& claims) const;

    // The caller of a backend route, or nothing after writing 401 {"error": ...} to res.
    std::optional<TokenClaims> authenticate(const httplib::Request& req, httplib::Response& res);

    void record(RecordedRequest request);
    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // Hooks that identity routes may install: extra checks on a backend caller (for example,
    // that an email account has verified its address). Returns an error text to refuse with 403.
    void setCallerCheck(std::function<std::optional<QString>(const TokenClaims&)> check) {
        m_callerCheck = std::move(check);
    }

private:
    StandinOptions m_options;
    StandinDatabase m_db;
    TokenSigner m_signer;
    std::atomic<quint16> m_port{0};
    std::atomic<qint64> m_clockOffset{0};
    mutable std::mutex m_logMutex;
    std::vector<RecordedRequest> m_log;
    std::function<std::optional<QString>(const TokenClaims&)> m_callerCheck;
};

// Reply helpers shared by the route modules.
void replyJson(httplib::Response& res, int status, const QJsonObject& body);
void replyJson(httplib::Response& res, int status, const QJsonDocument& body);
void replyError(httplib::Response& res, int status, const QString& message);
// The request body as a JSON object, or nothing after writing 400 {"error"} to res.
std::optional<QJsonObject> jsonBody(const httplib::Request& req, httplib::Response& res);

} // namespace standin
