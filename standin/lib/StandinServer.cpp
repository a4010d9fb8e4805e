#include "StandinServer.h"

#include "ConnectionScheduler.h"
#include "ConnectionStream.h"
#include "PendingRequest.h"
#include "RequestAdmission.h"
#include "ServedConnection.h"
#include "StandinRoutes.h"

#include <QDir>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <httplib.h>
#include <netinet/in.h>
#include <optional>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace standin {

namespace {

// Requests that an injected fault answers are routed here once their body has been read.
constexpr const char* kFaultPath = "/__standin__/injected-fault";

// What the pipeline knows about the request the current worker thread is serving.
struct RequestState {
    qint64 serial = 0;
    bool judged = false; // recorded and judged on its headers (see `judge` below)
    bool bodyRecorded = false;
    std::optional<FaultRule> fault; // Reply, CloseConnection, CutStream or LargeBody
    int replyDelayMs = 0;           // Delay
    int holdRule = 0;               // Hold: the rule whose release the reply waits for
};
thread_local RequestState t_request;

// The connection the current worker thread serves, and whether its request was answered before
// its body was read (the connection then closes after the reply).
thread_local ConnectionStream* t_stream = nullptr;
thread_local bool t_refusedBeforeBody = false;

// Whether the request already waited for its body in the waiting room (or its client sends no
// more): it is served as it is. Otherwise an admitted body that is not all there yet, and holds
// no place, is put back to wait for the rest (t_putBack: its bound), its request unanswered.
thread_local bool t_bodyAwaited = false;
thread_local qint64 t_putBack = 0;

// Bodies up to this size are read as usual even when the request is refused: they are already in
// the socket's buffer, and reading them keeps the connection for the client's next request. The
// waiting room reads them whole before a worker takes the request.
constexpr qint64 kSmallBody = 64 * 1024;

// A "Range" header line longer than this (some eighty ranges) is not parsed: the reply comes whole.
constexpr size_t kMaxRangeLine = 256;

using Clock = ConnectionStream::Clock;
using std::chrono::milliseconds;

// The request with its head's "Expect" lines left out: put back after "100 Continue" was sent,
// it must not be sent again when the request runs once its body is in.
std::string withoutExpect(const std::string& request) {
    const size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return request;
    std::string kept;
    kept.reserve(request.size());
    for (size_t at = 0; at < headEnd + 2;) {
        const size_t next = request.find("\r\n", at) + 2;
        if (at == 0 || ::strncasecmp(request.data() + at, "expect:", 7) != 0)
            kept.append(request, at, next - at);
        at = next;
    }
    return kept.append(request, headEnd + 2);
}

// What the current request holds while it runs (an upload's place among its account's), given
// up when its reply is out.
thread_local std::shared_ptr<void> t_hold;

// httplib's server with its own connection loop: a connection reaches a worker only once a
// request's head and small body are in (ConnectionScheduler), a larger body that holds no place
// goes back there once admitted until it is in, reads end at deadlines rather than after a time
// without bytes (so a client that trickles an upload a byte a second cannot hold a worker), and a
// request answered before its body is read ends its connection.
class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(const StandinOptions& options) : m_options(options) {
        // httplib hands each accepted socket to the queue; this one passes it straight to the
        // scheduler's waiting room (process_and_close_socket), on the accepting thread.
        new_task_queue = [this] {
            ConnectionScheduler::Limits limits;
            limits.workers = std::max(2, m_options.workerThreads);
            // Each waiting connection holds a descriptor: the room leaves room for the workers'
            // connections, their files and the database, so that accepting never fails for want of one.
            rlimit files{};
            const qint64 descriptors =
                ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? qint64(files.rlim_cur) : qint64(1024);
            limits.maxWaiting =
                int(std::min<qint64>(m_options.maxWaitingConnections,
                                     std::max<qint64>(16, descriptors - 3 * limits.workers - 256)));
            limits.firstRequestWait = milliseconds(m_options.headerTimeoutMs);
            limits.keepAliveWait = milliseconds(m_options.keepAliveIdleMs);
            limits.headWait = milliseconds(m_options.headerTimeoutMs);
            limits.bodyTime = milliseconds(m_options.bodyTimeoutMs);
            limits.bodyBytesPerSecond = m_options.bodyMinBytesPerSecond;
            limits.maxHeadBytes = m_options.maxHeaderBytes;
            limits.maxBodyBytes = kSmallBody;
            limits.maxWaitingBytes = m_options.maxWaitingBytes;
            auto scheduler = std::make_shared<ConnectionScheduler>(
                limits, [this](int fd, int served, std::string buffered, bool bodyAwaited) {
                    serve(fd, served, std::move(buffered), bodyAwaited);
                });
            std::atomic_store(&m_scheduler, scheduler);
            return new SchedulerQueue(std::move(scheduler));
        };
    }

    // httplib listens with a backlog of 5: a burst of connections (a thousand idle ones, or 64
    // sign-ins at once) would have the kernel drop or reset the program's own connection attempts,
    // which retry only after a second. Called once bound.
    void widenBacklog() { ::listen(svr_sock_, 1024); }

private:
    class SchedulerQueue : public httplib::TaskQueue {
    public:
        explicit SchedulerQueue(std::shared_ptr<ConnectionScheduler> scheduler)
            : m_scheduler(std::move(scheduler)) {}
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override { m_scheduler->shutdown(); }

    private:
        std::shared_ptr<ConnectionScheduler> m_scheduler;
    };

    bool process_and_close_socket(socket_t sock) override {
        if (const auto scheduler = std::atomic_load(&m_scheduler))
            scheduler->wait(sock, 0);
        else
            ::close(sock);
        return true;
    }

    // On a worker: the connection's requests while they are whole, then back to the waiting room
    // (or closed).
    void serve(int sock, int served, std::string buffered, bool bodyAwaited) {
        ConnectionStream stream(sock, milliseconds(m_options.writeTimeoutMs), std::move(buffered));
        t_stream = &stream;
        t_bodyAwaited = bodyAwaited;
        const auto connection = ServedConnection::begin(sock);
        const int maxRequests = std::max(1, m_options.keepAliveMaxRequests);
        bool keep = false;
        qint64 putBack = 0;
        while (served < maxRequests && svr_sock_ != INVALID_SOCKET) {
            // The head is in (the waiting room saw it) or already buffered; a client that only
            // started one gets the header time to finish it.
            if (!stream.waitReadable(Clock::now() + milliseconds(m_options.headerTimeoutMs)))
                break;
            stream.setDeadline(Clock::now() + milliseconds(m_options.headerTimeoutMs));
            stream.bufferHead(m_options.maxHeaderBytes,
                              Clock::now() + milliseconds(m_options.headerTimeoutMs), kMaxRangeLine);
            stream.capReads(m_options.maxHeaderBytes);
            stream.requireRate(0, {});
            t_request = RequestState{};
            t_request.bodyRecorded = true; // nothing to record until the request is judged
            t_refusedBeforeBody = false;
            t_putBack = 0;
            bool closed = false;
            ++served;
            const bool ok = process_request(stream, served == maxRequests, closed, nullptr);
            t_bodyAwaited = false;
            t_hold.reset();
            if (t_putBack > 0) {
                putBack = t_putBack;
                --served;
                break;
            }
            // A body its route did not take is read and dropped: left unread, it would run as a
            // request of its own. After a framing error there is no telling where the next request
            // starts, so the connection ends.
            if (!ok || closed || t_refusedBeforeBody || stream.cutShort() || !stream.discardBody())
                break;
            // A next request already whole is served here; part of one waits for the rest in the
            // waiting room, with the bytes read so far, rather than on this worker.
            if (PendingRequest(m_options.maxHeaderBytes, kSmallBody, std::string(stream.buffered()))
                    .phase() != PendingRequest::Phase::Ready) {
                keep = served < maxRequests;
                break;
            }
        }
        t_stream = nullptr;
        // From here the socket goes back to the waiting room or is closed: no place may end it.
        connection->release();
        if (keep || putBack > 0) {
            if (const auto scheduler = std::atomic_load(&m_scheduler)) {
                if (putBack > 0)
                    scheduler->wait(sock, served, withoutExpect(stream.takeRequest()), putBack);
                else
                    scheduler->wait(sock, served, stream.takeBuffered());
                return;
            }
        }
        if (t_refusedBeforeBody) {
            // The reply is out; let the client read it before the unread body makes close() reset
            // the connection.
            ::shutdown(sock, SHUT_WR);
            stream.drain(kSmallBody, Clock::now() + milliseconds(200));
        }
        t_refusedBeforeBody = false;
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }

    StandinOptions m_options;
    std::shared_ptr<ConnectionScheduler> m_scheduler;
};

RecordedRequest toRecorded(const httplib::Request& req) {
    RecordedRequest recorded;
    recorded.method = QString::fromStdString(req.method);
    recorded.path = QString::fromStdString(req.path);
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        recorded.query = QString::fromStdString(req.target.substr(q + 1));
    for (const auto& [key, value] : req.headers)
        recorded.headers.emplace_back(QString::fromStdString(key), QString::fromStdString(value));
    return recorded;
}

// Shuts down the server's TCP connections (one, by its client's port, or all): a worker waiting
// on one sees it end at once, and a worker that still writes to it fails, so httplib closes it.
// The sockets are found by their ports among this process's sockets.
void dropConnections(quint16 serverPort, std::optional<int> remotePort) {
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok || fd < 3)
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            local.sin_family != AF_INET)
            continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (ntohs(local.sin_port) != serverPort || (remotePort && ntohs(peer.sin_port) != *remotePort))
            continue;
        ::shutdown(fd, SHUT_RDWR);
        if (remotePort)
            return;
    }
}

// Decides on the request from its headers (see admitRequest).
Admission judgeHeaders(const StandinContext& context, quint16 port, const httplib::Request& req) {
    if (t_stream && t_stream->headMalformed()) {
        Admission refusal;
        refusal.status = 400;
        refusal.message =
            QStringLiteral("A line of the request's headers is malformed (a bare line feed, a NUL "
                           "byte, no colon, or a name that is not a token).");
        return refusal;
    }
    return admitRequest(context, req, port, kSmallBody);
}

// Whether the admitted request's body is not all there yet and is put back to wait for the rest
// without a worker (see t_putBack): a body that holds no place (a few uploads and large syncs do,
// which a worker reads as they come). A client that waits for "100 Continue" is told to go on first.
bool putsBack(const Admission& admission, const httplib::Request& req) {
    if (!t_stream || t_bodyAwaited || admission.status || admission.hold ||
        admission.body == Admission::Body::None || !t_stream->requestAtHand())
        return false;
    const std::string_view buffered = t_stream->buffered();
    if (qint64(buffered.size()) >= admission.maxBytes)
        return false;
    if (admission.body == Admission::Body::Chunked) {
        ChunkedBodyEnd chunks;
        for (size_t at = 0; at < buffered.size() && chunks.state() == ChunkedBodyEnd::State::Reading;)
            at += chunks.take(buffered.data() + at, buffered.size() - at).bytes;
        if (chunks.state() != ChunkedBodyEnd::State::Reading)
            return false;
    }
    // As httplib compares it: only then does it send "100 Continue" itself.
    if (req.get_header_value("Expect") == "100-continue") {
        const std::string_view goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        t_stream->write(goOn.data(), goOn.size());
    }
    t_stream->muteWrites();
    t_putBack = admission.maxBytes;
    return true;
}

// Acts on the admission: a refusal, or how far and how long the read of the body may go. Handled
// after writing the refusal.
httplib::Server::HandlerResponse admitBody(const StandinContext& context, const httplib::Request& req,
                                           httplib::Response& res, Admission admission) {
    // Several ranges get the whole reply: httplib builds every range's part of a reply in memory,
    // and a header of thousands of ranges over one large file took gigabytes. One range is served.
    if (req.ranges.size() > 1)
        const_cast<httplib::Request&>(req).ranges.clear();
    t_hold = std::move(admission.hold);
    if (admission.status) {
        if (admission.busy)
            replyBusy(res, *admission.busy);
        else
            replyError(res, *admission.status, admission.message);
        t_refusedBeforeBody = true;
        // So that the reply says the connection ends with it.
        const_cast<httplib::Request&>(req).set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (!t_stream)
        return httplib::Server::HandlerResponse::Unhandled;
    if (admission.body == Admission::Body::None) {
        // Without a length or chunks there is no body, whatever the method; the bytes after the
        // headers are the next request.
        t_stream->endBodyHere();
        return httplib::Server::HandlerResponse::Unhandled;
    }
    const StandinOptions& options = context.options();
    const qint64 cap = admission.maxBytes;
    if (admission.body == Admission::Body::Chunked)
        t_stream->chunkedBody(cap);
    else
        t_stream->bodyOfLength(cap);
    // A body that is read as it comes (one that holds a place, or has waited for its rest once
    // already) keeps the floor rate from its start, after a short grace: a client that trickles it
    // holds its worker for about that grace, not for the body time.
    const auto now = Clock::now();
    const qint64 allowedMs =
        options.bodyTimeoutMs + cap * 1000 / std::max<qint64>(1, options.bodyMinBytesPerSecond);
    t_stream->setDeadline(now + milliseconds(allowedMs));
    t_stream->requireRate(options.bodyMinBytesPerSecond, now + milliseconds(options.bodyRateGraceMs));
    return httplib::Server::HandlerResponse::Unhandled;
}

// Filler as fast as the client reads it, counted as it goes out; the rule's replies end when all is
// sent or a write fails (the client went away, or read nothing for the write time-out).
void sendLargeBody(httplib::Response& res, const FaultRule& rule, FaultInjector& faults) {
    const int id = rule.id;
    const auto total = size_t(std::max<qint64>(0, rule.bodyBytes));
    auto provide = [id, total, &faults](size_t offset, httplib::DataSink& sink) {
        static const std::string filler(64 * 1024, 'a');
        if (offset >= total) {
            sink.done();
            return true;
        }
        const size_t size = std::min(filler.size(), total - offset);
        if (!sink.write(filler.data(), size))
            return false;
        faults.addBodyBytesSent(id, qint64(size));
        return true;
    };
    auto ended = [id, &faults](bool) {
        faults.endBody(id);
    };
    const std::string type = rule.contentType.toStdString();
    if (rule.framing == FaultRule::Framing::Chunked)
        res.set_chunked_content_provider(type, provide, ended);
    else
        res.set_content_provider(type, provide, ended);
}

} // namespace

StandinServer::StandinServer(StandinOptions options)
    : m_context(std::make_unique<StandinContext>(std::move(options))),
      m_server(std::make_unique<BoundedServer>(m_context->options())) {
    // Records the request and judges it on its headers, once: where httplib checks for "Expect:
    // 100-continue", before routing, so that a refusal is sent instead of "100 Continue" (whose
    // client would then send the body for nothing), or else as routing begins.
    auto judge = [this](const httplib::Request& req, httplib::Response& res) {
        t_request = RequestState{};
        t_request.judged = true;
        Admission admission = judgeHeaders(*m_context, m_port, req);
        if (putsBack(admission, req)) {
            // Neither recorded nor answered (its reply goes nowhere): it runs again once whole.
            t_request.bodyRecorded = true;
            res.status = 200;
            return httplib::Server::HandlerResponse::Handled;
        }
        t_request.serial = m_context->record(toRecorded(req));
        const auto verdict = admitBody(*m_context, req, res, std::move(admission));
        if (verdict == httplib::Server::HandlerResponse::Handled)
            t_request.bodyRecorded = true;
        return verdict;
    };
    m_server->set_expect_100_continue_handler([judge](const httplib::Request& req, httplib::Response& res) {
        return judge(req, res) == httplib::Server::HandlerResponse::Handled ? res.status : 100;
    });
    m_server->set_pre_routing_handler([this, judge](const httplib::Request& req, httplib::Response& res) {
        if (!t_request.judged && judge(req, res) == httplib::Server::HandlerResponse::Handled)
            return httplib::Server::HandlerResponse::Handled;
        // httplib only runs handlers with content readers before reading a body, so the pipeline
        // adjusts the request here: it is the same non-const object that httplib routes next.
        auto& request = const_cast<httplib::Request&>(req);
        keepMultipartRaw(request);
        // Replies go out uncompressed: loopback gains nothing, and Qt takes far longer to read a
        // gzipped reply than a plain one. The log keeps the header as the client sent it.
        request.headers.erase("Accept-Encoding");
        if (auto rule = m_context->faults().take(QString::fromStdString(req.method),
                                                 QString::fromStdString(req.path))) {
            if (rule->action == FaultRule::Action::Delay) {
                t_request.replyDelayMs = rule->delayMs;
            } else if (rule->action == FaultRule::Action::Hold) {
                t_request.holdRule = rule->id;
            } else {
                t_request.fault = std::move(rule);
                request.path = kFaultPath;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Every reply says when it was made, on the stand-in's clock: clients align their own to it.
        res.set_header("Date", httpDate(m_context->now()).toStdString());
        if (t_stream && (t_stream->cutShort() || !t_stream->bodyFramed())) {
            // The connection ends after this reply (see process_and_close_socket); say so.
            res.headers.erase("Keep-Alive");
            res.headers.erase("Connection");
            res.set_header("Connection", "close");
        }
        if (!t_request.bodyRecorded)
            m_context->setRecordedBody(t_request.serial, req.body);
        const int delayMs = t_request.replyDelayMs;
        const int holdRule = t_request.holdRule;
        // A reply httplib writes without routing (a malformed request) must not act on this state.
        t_request = RequestState{};
        t_request.bodyRecorded = true;
        if (delayMs > 0)
            m_context->pause(delayMs);
        if (holdRule)
            m_context->faults().waitForRelease(holdRule);
    });
    auto fault = [this](const httplib::Request& req, httplib::Response& res) {
        m_context->setRecordedBody(t_request.serial, req.body);
        t_request.bodyRecorded = true;
        if (!t_request.fault) {
            // Asked for by its path rather than routed here by a fault: there is no such route.
            res.status = 404;
            return;
        }
        const FaultRule rule = *t_request.fault;
        if (rule.delayMs > 0)
            m_context->pause(rule.delayMs);
        if (rule.held)
            m_context->faults().waitForRelease(rule.id);
        if (rule.action == FaultRule::Action::CloseConnection) {
            dropConnections(m_port, req.remote_port);
            res.status = 500;
            return;
        }
        res.status = rule.status;
        if (rule.action == FaultRule::Action::LargeBody) {
            sendLargeBody(res, rule, m_context->faults());
            return;
        }
        if (rule.action == FaultRule::Action::CutStream) {
            // Announces more bytes than it sends, then drops the connection: a reply cut mid-body.
            // (A chunked reply cut short is not reliably reported by every client library.)
            const std::string body = rule.body.toStdString();
            res.set_content_provider(body.size() + 1024, rule.contentType.toStdString(),
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0)
                                             sink.write(body.data(), body.size());
                                         return false;
                                     });
            return;
        }
        if (!rule.body.isEmpty() || !rule.contentType.isEmpty())
            res.set_content(rule.body.toStdString(), rule.contentType.toStdString());
        for (const auto& [name, value] : rule.headers)
            res.set_header(name.toStdString(), value.toStdString());
    };
    m_server->Get(kFaultPath, fault);
    m_server->Post(kFaultPath, fault);
    m_server->Put(kFaultPath, fault);
    m_server->Patch(kFaultPath, fault);
    m_server->Delete(kFaultPath, fault);
    m_server->Options(kFaultPath, fault);

    // httplib's default also sets SO_REUSEPORT, which lets a second stand-in bind a port the first
    // still serves, and the kernel then splits connections between the two. SO_REUSEADDR alone
    // only allows a restart while old connections wait out TIME_WAIT.
    m_server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Replies go out at once rather than waiting on the client's delayed acknowledgement.
    m_server->set_tcp_nodelay(true);
    m_server->set_payload_max_length(
        size_t(std::max({m_context->options().maxUploadBytes * 2 + 1024 * 1024,
                         m_context->options().maxSyncBodyBytes, m_context->options().maxBodyBytes})));
    // The presigned PUT and the conversion take a whole file (their gates are the upload routes'); a
    // sync request (its gate is the sync routes') all of a client's unsent changes; everything else
    // a small JSON object (see StandinContext::gate).
    registerHealthRoutes(*m_server, *m_context);
    registerSyncRoutes(*m_server, *m_context);
    registerLibraryRoutes(*m_server, *m_context);
    registerIdentityRoutes(*m_server, *m_context);
    registerAccountRoutes(*m_server, *m_context);
    registerCaseLawRoutes(*m_server, *m_context);
    registerStatuteRoutes(*m_server, *m_context);
    registerAskRoutes(*m_server, *m_context);
    registerCaseIntelRoutes(*m_server, *m_context);
    if (m_context->options().demo)
        seedDemoData(*m_context);
}

StandinServer::~StandinServer() {
    stop();
}

bool StandinServer::start() {
    m_failure.clear();
    if (!m_context->db().isOpen() || !m_context->signer().isValid()) {
        m_failure = QStringLiteral("cannot open the data folder %1").arg(m_context->options().dataDir);
        return false;
    }
    const quint16 wanted = m_context->options().port;
    int port = wanted;
    errno = 0;
    if (wanted == 0)
        port = m_server->bind_to_any_port("127.0.0.1");
    else if (!m_server->bind_to_port("127.0.0.1", wanted))
        port = -1;
    if (port <= 0) {
        const int error = errno;
        m_failure = error == EADDRINUSE ? QStringLiteral("port %1 on 127.0.0.1 is already in use (is another "
                                                         "tavrin-standin running?)")
                                              .arg(wanted)
                                        : QStringLiteral("cannot listen on 127.0.0.1:%1 (%2)")
                                              .arg(wanted)
                                              .arg(QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    m_port = quint16(port);
    static_cast<BoundedServer&>(*m_server).widenBacklog();
    m_context->setPort(m_port);
    m_context->endStopping();
    m_context->db().resume();
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The socket already listens; wait for the accept loop so that stop() always reaches it.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void StandinServer::stop() {
    if (m_thread.joinable()) {
        m_context->beginStopping();
        m_context->faults().releaseAll();
        // A long query must not hold its worker, and so stop(), until it ends.
        m_context->db().interrupt();
        m_server->stop();
        // Idle keep-alive connections would hold the workers for httplib's keep-alive time-out.
        dropConnections(m_port, std::nullopt);
        m_thread.join();
    }
}

QString StandinServer::issueToken(const QString& userId, const QString& provider, bool emailVerified) const {
    TokenClaims claims;
    claims.userId = userId;
    claims.provider = provider;
    claims.emailVerified = emailVerified;
    claims.expiresAt = m_context->now().addSecs(3600);
    claims.sessionEpoch = m_context->sessionEpoch(userId);
    return m_context->issueToken(claims);
}

} // namespace standin
