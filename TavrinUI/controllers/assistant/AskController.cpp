/*
 * Runs one question or case action at a time for a chat. Each run follows the same steps: begin
 * appends the question and an empty answer and marks the controller busy, the run then fills that
 * answer through setAnswerText or apply, and end or fail marks it idle and hands the chat to
 * saveChat. Chat writes run on a SerialWorker in the order they were posted. A ChatWrites block
 * shared with the posted jobs lets stopSavingChat block any write that has not started yet. Each
 * coroutine holds shared_from_this across its awaits, so the controller lives until its run ends,
 * even after every other owner lets go.
 */
#include "AskController.h"

#include "ChatFile.h"
#include "common/ServerReach.h"
#include "core/PropertyUpdate.h"
#include "markdown/InlineMarkdown.h"
#include "sync/api/EventStreamLines.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>

namespace {

// Followed by describe(failure) when ServerReach does not class the failure as unreachable.
const QString kReachFailure = QStringLiteral("Couldn't reach the AI service: ");

// How much of an error reply is read: just over 4 KiB, never more.
constexpr qsizetype kErrorBodyCap = 4097;

// An answer longer than its Markdown is rendered for is past any real one: the stream is left there,
// keeping what came before, rather than held and drawn without end.
constexpr qsizetype kMaxAnswerLength = InlineMarkdown::kMaxLength;
// Stored as the failure. Any partial answer text stays in the chat, because fail removes only
// empty answers.
const QString kTooLong = QStringLiteral("The AI service's answer was too long to show — try again.");

} // namespace

// Shared by the controller and its jobs on the worker: whether writes may still start.
struct AskController::ChatWrites {
    ChatWrite write;
    QMutex mutex;
    // Set by stopSavingChat and never reset. Each posted write job reads it under the mutex before
    // writing.
    bool stopped = false;
};

std::shared_ptr<AskController> AskController::create(BackendContext context, QUuid spaceId,
                                                     std::optional<QString> cnr,
                                                     std::optional<QString> chatFile,
                                                     QNetworkAccessManager* network, ChatWrite write) {
    // Uses new because the constructor is private. The result must be owned by a shared pointer,
    // because ask, retry and runQuickAction call shared_from_this.
    return std::shared_ptr<AskController>(new AskController(std::move(context), spaceId, std::move(cnr),
                                                            std::move(chatFile), network, std::move(write)));
}

AskController::AskController(BackendContext context, QUuid spaceId, std::optional<QString> cnr,
                             std::optional<QString> chatFile, QNetworkAccessManager* network, ChatWrite write)
    : m_context(std::move(context)), m_spaceId(spaceId), m_cnr(std::move(cnr)),
      m_chatFile(std::move(chatFile)), m_network(network), m_chatWrites(std::make_shared<ChatWrites>()) {
    // An empty write function falls back to ChatFile::write.
    m_chatWrites->write = write ? std::move(write) : ChatWrite(&ChatFile::write);
    if (m_chatFile)
        m_messages = ChatFile::read(*m_chatFile);
}

AskController::~AskController() = default;

void AskController::stopSavingChat() {
    // Write jobs hold this same mutex while they write, so this waits for a write already under
    // way and then blocks every later one.
    const QMutexLocker lock(&m_chatWrites->mutex);
    m_chatWrites->stopped = true;
}

bool AskController::savingStopped() const {
    const QMutexLocker lock(&m_chatWrites->mutex);
    return m_chatWrites->stopped;
}

void AskController::waitForChatWrites() {
    m_chatWriter.wait();
}

void AskController::setContext(BackendContext context) {
    m_context = std::move(context);
    Q_EMIT contextChanged();
}

void AskController::setCnr(std::optional<QString> cnr) {
    updateProperty(this, m_cnr, std::move(cnr), &AskController::cnrChanged);
}

void AskController::clearChat() {
    m_messages.clear();
    Q_EMIT messagesChanged();
    // After the writes on their way, which would otherwise bring the file back.
    if (m_chatFile)
        m_chatWriter.post([path = *m_chatFile] { QFile::remove(path); });
}

void AskController::saveChat() {
    if (!m_chatFile)
        return;
    // The messages are captured by value: the write saves the chat as it was when posted, not
    // later edits.
    m_chatWriter.post([writes = m_chatWrites, path = *m_chatFile, messages = m_messages] {
        // The lock is held through the whole write, which is what lets stopSavingChat wait for it
        // to end.
        const QMutexLocker lock(&writes->mutex);
        if (!writes->stopped)
            writes->write(path, messages);
    });
}

QUuid AskController::begin(const QString& questionText) {
    const QUuid answerId = QUuid::createUuid();
    // A new run clears the previous failure, so failure() always belongs to the latest run.
    if (m_failure) {
        m_failure.reset();
        Q_EMIT failureChanged();
    }
    m_pending = answerId;
    m_busy = true;
    // The question gets its own fresh id. Only the answer's id is returned and kept in m_pending.
    m_messages.append(AskMessage{QUuid::createUuid(), AskMessage::Role::User, questionText, {}});
    m_messages.append(AskMessage{answerId, AskMessage::Role::Assistant, QString(), {}});
    Q_EMIT busyChanged();
    Q_EMIT messagesChanged();
    return answerId;
}

void AskController::end() {
    m_pending.reset();
    m_busy = false;
    saveChat();
    Q_EMIT busyChanged();
}

AskMessage* AskController::answer(const QUuid& id) {
    for (AskMessage& message : m_messages)
        if (message.id == id)
            return &message;
    return nullptr;
}

void AskController::fail(const QUuid& id, const QString& why) {
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        // Part of an answer that came before the break stays; the failure is said beside the chat.
        if (m_messages.at(i).id != id || !m_messages.at(i).text.isEmpty())
            continue;
        // With no user message just before the answer, only the answer is removed.
        const bool withQuestion = i > 0 && m_messages.at(i - 1).role == AskMessage::Role::User;
        m_messages.remove(withQuestion ? i - 1 : i, withQuestion ? 2 : 1);
        Q_EMIT messagesChanged();
        break;
    }
    // The failure is set even when no message matched, for example after the chat was cleared
    // during the run.
    m_failure = why;
    Q_EMIT failureChanged();
    end();
}

QCoro::Task<> AskController::retry() {
    // Does nothing unless there is a failure, a stored run to repeat, and no run in progress.
    if (!m_failure || !m_retry || m_busy)
        co_return;
    const auto self = shared_from_this();
    // A copy, because the rerun assigns a new function to m_retry while the stored one is still
    // executing.
    const auto again = m_retry;
    co_await again();
}

void AskController::setAnswerText(const QUuid& id, const QString& text) {
    if (AskMessage* message = answer(id)) {
        message->text = text;
        Q_EMIT messageUpdated(id);
    }
}

bool AskController::apply(const QUuid& id, const AskStreamEvent& event) {
    AskMessage* message = answer(id);
    // The answer is gone because the chat was cleared: the event is dropped, but the stream keeps
    // being read instead of being treated as too long.
    if (!message)
        return true;
    switch (event.kind) {
    case AskStreamEvent::Kind::Sources:
        // Each Sources event replaces the earlier list, and every source gets a fresh id.
        message->sources.clear();
        for (const AskStreamEvent::Source& source : event.sources)
            message->sources.append(AskSource{QUuid::createUuid(), source.name, source.pages});
        break;
    case AskStreamEvent::Kind::Delta:
        // Checked before appending, so a refused delta leaves the text unchanged, for example 10
        // existing characters plus 5 new ones against a limit of 12.
        if (message->text.size() + event.text.size() > kMaxAnswerLength)
            return false;
        message->text += event.text;
        break;
    case AskStreamEvent::Kind::Done:
        if (event.text.size() > kMaxAnswerLength)
            return false;
        // An empty Done keeps the text the deltas built up, without notifying.
        if (event.text.isEmpty())
            return true;
        // A non-empty Done replaces the streamed text with the whole answer.
        message->text = event.text;
        break;
    case AskStreamEvent::Kind::Error:
        if (event.text.size() > kMaxAnswerLength)
            return false;
        // The server's error text becomes the answer itself, not the failure, so the exchange
        // stays in the chat.
        message->text = event.text;
        break;
    }
    Q_EMIT messageUpdated(id);
    return true;
}

QCoro::Task<> AskController::ask(QString question, std::optional<QString> mode) {
    if (m_busy)
        co_return;
    const auto self = shared_from_this();
    const QUuid answerId = begin(question);
    // A retry reruns the same question and mode.
    m_retry = [this, question, mode] {
        return ask(question, mode);
    };
    const auto unreached = [](const TransportFailure& failure) {
        return ServerReach::isUnreachable(failure) ? ServerReach::message()
                                                   : kReachFailure + describe(failure);
    };

    const AskClient client(m_context, m_network);
    auto opened = co_await client.question(m_spaceId, question, mode);
    if (!opened) {
        fail(answerId, unreached(opened.error()));
        co_return;
    }
    const std::unique_ptr<ApiReplyStream> stream = std::move(opened).value();
    const std::optional<int> status = stream->status();

    // A missing status, or one outside 200–299, means the reply body is an error message, not a
    // stream.
    if (!status || *status < 200 || *status > 299) {
        QByteArray body;
        while (body.size() < kErrorBodyCap) {
            // Asks only for the room left under the cap, for example 97 bytes after 4000, so the
            // body never grows past kErrorBodyCap.
            auto chunk = co_await stream->next(kErrorBodyCap - body.size());
            if (!chunk) {
                fail(answerId, unreached(chunk.error()));
                co_return;
            }
            if (chunk->isEmpty())
                break;
            body += *chunk;
        }
        // A body cut off at the cap usually fails to parse and gets the generic text with the
        // status, or 0 when there was none.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        const QJsonValue message =
            document.isObject() ? document.object().value(QLatin1String("error")) : QJsonValue();
        // Shown as the answer and ended with end, not fail: the exchange stays in the chat and no
        // failure or retry is offered.
        setAnswerText(answerId, message.isString()
                                    ? message.toString()
                                    : QStringLiteral("The AI service returned an error (%1) — try again.")
                                          .arg(status.value_or(0)));
        end();
        co_return;
    }

    // Holds a partial line across chunks until its line break arrives.
    EventStreamLines lines;
    while (true) {
        auto chunk = co_await stream->next();
        if (!chunk) {
            fail(answerId, unreached(chunk.error()));
            co_return;
        }
        const bool ended = chunk->isEmpty();
        // An empty chunk marks the end of the stream. finish then gives back any last line left
        // without a line break.
        const QList<QByteArray> complete = ended ? lines.finish() : lines.feed(*chunk);
        // An overflow reported by the line splitter is handled the same way as an answer that
        // grows too long.
        bool tooLong = lines.overflowed();
        for (const QByteArray& line : complete) {
            // Lines that do not decode to an event are skipped.
            const auto event = AskStreamEvent::decode(line);
            if (event && !apply(answerId, *event)) {
                tooLong = true;
                break;
            }
        }
        if (tooLong) {
            fail(answerId, kTooLong);
            co_return;
        }
        if (ended)
            break;
    }
    // A stream that ended without any answer text gets a placeholder, so no empty answer is saved.
    if (const AskMessage* message = answer(answerId); message && message->text.isEmpty())
        setAnswerText(answerId, QStringLiteral("No answer came back — try again."));
    end();
}

QCoro::Task<> AskController::runQuickAction(CaseQuickAction action) {
    if (!m_cnr || m_busy)
        co_return;
    const auto self = shared_from_this();
    // Copied before awaiting, so a setCnr call during the request cannot change which case was
    // sent.
    const QString cnr = *m_cnr;
    const QUuid answerId = begin(CaseQuickActions::title(action));
    m_retry = [this, action] {
        return runQuickAction(action);
    };

    const AskClient client(m_context, m_network);
    auto reply = co_await client.quickAction(CaseQuickActions::path(action), cnr);
    if (!reply) {
        fail(answerId, ServerReach::isUnreachable(reply.error()) ? ServerReach::message()
                                                                 : kReachFailure + describe(reply.error()));
        co_return;
    }
    // The reply's status is not checked here: quickActionText reads success or error from the body
    // itself.
    setAnswerText(answerId, quickActionText(*reply));
    end();
}
