#include "StandinServer.h"

#include "StandinRoutes.h"

#include <httplib.h>

#include <chrono>

namespace standin {

namespace {
RecordedRequest toRecorded(const httplib::Request& req) {
    RecordedRequest recorded;
    recorded.method = QString::fromStdString(req.method);
    recorded.path = QString::fromStdString(req.path);
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        recorded.query = QString::fromStdString(req.target.substr(q + 1));
    for (const auto& [key, value] : req.headers)
        recorded.headers.emplace_back(QString::fromStdString(key), QString::fromStdString(value));
    recorded.body = QByteArray::fromStdString(req.body);
    return recorded;
}
} // namespace

StandinServer::StandinServer(StandinOptions options)
    : m_context(std::make_unique<StandinContext>(std::move(options))),
      m_server(std::make_unique<httplib::Server>()) {
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        m_context->record(toRecorded(req));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_payload_max_length(size_t(m_context->options().maxUploadBytes) * 2 + 1024 * 1024);
    registerHealthRoutes(*m_server, *m_context);
    registerSyncRoutes(*m_server, *m_context);
    registerLibraryRoutes(*m_server, *m_context);
    registerIdentityRoutes(*m_server, *m_context);
    registerAccountRoutes(*m_server, *m_context);
    if (m_context->options().demo)
        seedDemoData(*m_context);
}

StandinServer::~StandinServer() { stop(); }

bool StandinServer::start() {
    if (!m_context->db().isOpen() || !m_context->signer().isValid())
        return false;
    const quint16 wanted = m_context->options().port;
    int port = wanted;
    if (wanted == 0)
        port = m_server->bind_to_any_port("127.0.0.1");
    else if (!m_server->bind_to_port("127.0.0.1", wanted))
        port = -1;
    if (port <= 0)
        return false;
    m_port = quint16(port);
    m_context->setPort(m_port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The socket already listens; wait for the accept loop so that stop() always reaches it.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void StandinServer::stop() {
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString StandinServer::issueToken(const QString& userId, const QString& provider, bool emailVerified) const {
    TokenClaims claims;
    claims.userId = userId;
    claims.provider = provider;
    claims.emailVerified = emailVerified;
    claims.expiresAt = m_context->now().addSecs(3600);
    return m_context->issueToken(claims);
}

} // namespace standin
