#pragma once

#include "LibraryStore.h"
#include "StandinContext.h"

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace standin {

// The stand-in backend: a real HTTP server on 127.0.0.1 that speaks the backend's and the
// authentication service's endpoints. Tests run it in-process; tavrin-standin runs it alone.
class StandinServer {
public:
    explicit StandinServer(StandinOptions options);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    // Binds to 127.0.0.1 (the configured port, or a free one) and serves on a background thread.
    // Fails when the port is taken, also by another stand-in: two servers never share one port.
    bool start();
    // Why the last start() failed, as a sentence for the terminal; empty after a success.
    const QString& failure() const { return m_failure; }
    void stop();

    quint16 port() const { return m_port; }
    QString origin() const { return m_context->origin(); }
    StandinContext& context() { return *m_context; }

    // A bearer token for userId, as the identity routes would issue it.
    QString issueToken(const QString& userId, const QString& provider = QStringLiteral("custom"),
                       bool emailVerified = true) const;

    std::vector<RecordedRequest> requests() const { return m_context->requests(); }
    void clearRequests() { m_context->clearRequests(); }

    // Test hooks, the same as the context's: injected faults, and the library's seeding helpers.
    FaultInjector& faults() { return m_context->faults(); }
    LibraryStore& library() { return m_context->library(); }

private:
    std::unique_ptr<StandinContext> m_context;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;
    QString m_failure;
};

} // namespace standin
