#pragma once

#include "AskMessage.h"
#include "CaseQuickAction.h"
#include "core/BackendContext.h"
#include "core/SerialWorker.h"
#include "sync/api/AskClient.h"
#include "sync/api/AskStreamEvent.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// One project's AI assistant: its chat, one question or case action at a time, and the chat file.
//
// Owned by shared pointer (AskControllerCache keeps one per space): a running operation holds the
// controller, so it finishes and saves its chat even when the sheet and the cache let go. No
// operation fails to its caller: every outcome is the text of the pending answer. The chat file is
// written once per finished operation, never while an answer streams, on a worker thread (in order; the
// controller's end waits for its writes).
class AskController : public QObject, public std::enable_shared_from_this<AskController> {
    Q_OBJECT

public:
    static constexpr auto kGrillQuestion = "Grill me on this case";
    static constexpr auto kGrillMode = "grill";

    // How the chat reaches its file (ChatFile::write unless a test sets otherwise); called on the
    // worker's thread.
    using ChatWrite = std::function<bool(const QString& path, const QList<AskMessage>& messages)>;

    // Reads the chat file (ChatFile::path; nothing: the chat lives in memory only) at once.
    static std::shared_ptr<AskController> create(BackendContext context, QUuid spaceId,
                                                 std::optional<QString> cnr, std::optional<QString> chatFile,
                                                 QNetworkAccessManager* network = nullptr,
                                                 ChatWrite write = {});
    ~AskController() override;

    // The chat file is being removed (its account erased or its project deleted): no write of it starts
    // from now on (one under way ends first), so that none brings back the removed file.
    void stopSavingChat();
    bool savingStopped() const;
    // Blocks until the chat writes handed over so far have ended: for tests.
    void waitForChatWrites();

    const BackendContext& context() const { return m_context; }
    const QUuid& spaceId() const { return m_spaceId; }
    const std::optional<QString>& cnr() const { return m_cnr; }
    const QList<AskMessage>& messages() const { return m_messages; }
    bool busy() const { return m_busy; }
    // The answer the running operation writes to; nothing while idle. Only this message shows the
    // working indicator.
    const std::optional<QUuid>& pendingMessageId() const { return m_pending; }
    const std::optional<QString>& chatFilePath() const { return m_chatFile; }
    // Why the last question or action got no (whole) answer because no reply came or the reply
    // broke off; a question without any answer is then taken out of the chat with its empty answer,
    // so the failure is never kept as an answer. Cleared when the next one starts.
    const std::optional<QString>& failure() const { return m_failure; }
    // Asks the failed question (or runs the failed action) again; nothing without a failure.
    QCoro::Task<> retry();

    // Always notifies: contexts cannot be compared.
    void setContext(BackendContext context);
    void setCnr(std::optional<QString> cnr);

    // Empties the chat and deletes its file.
    void clearChat();
    // Streams the answer to question (sent as given) into a new answer; mode "grill" for "Grill me".
    // Ignored while busy.
    QCoro::Task<> ask(QString question, std::optional<QString> mode = std::nullopt);
    // Posts the case number to the action's endpoint; ignored without a case number or while busy.
    QCoro::Task<> runQuickAction(CaseQuickAction action);

    // A reply value as readable text: texts as they are, arrays as "• " lines, objects as
    // "key: value" lines sorted by key (code point order, "_" shown as a blank), nested levels
    // indented by three blanks; numbers in decimal, booleans as 1 and 0, null as "<null>".
    static QString formatAnswerValue(const QJsonValue& value, const QString& indent = QString());
    // The text of a quick action's reply body (status not looked at).
    static QString quickActionText(const QByteArray& body);

Q_SIGNALS:
    void contextChanged();
    void cnrChanged();
    // The list changed (a message appended, or the chat cleared).
    void messagesChanged();
    // The text or sources of one message changed.
    void messageUpdated(const QUuid& id);
    void busyChanged();
    void failureChanged();

private:
    AskController(BackendContext context, QUuid spaceId, std::optional<QString> cnr,
                  std::optional<QString> chatFile, QNetworkAccessManager* network, ChatWrite write);
    struct ChatWrites;

    // Appends the question and an empty answer, marks busy, and gives the answer's id.
    QUuid begin(const QString& questionText);
    // Marks idle and saves the chat.
    void end();
    // The pending answer, or nothing when it is gone (the chat was cleared meanwhile).
    AskMessage* answer(const QUuid& id);
    void setAnswerText(const QUuid& id, const QString& text);
    // Ends the operation whose answer is `id` without an answer: the exchange leaves the chat.
    void fail(const QUuid& id, const QString& why);
    // Applies one event to the pending answer; false, changing nothing, when the answer would grow
    // past kMaxAnswerLength.
    bool apply(const QUuid& id, const AskStreamEvent& event);
    void saveChat();

    BackendContext m_context;
    const QUuid m_spaceId;
    std::optional<QString> m_cnr;
    QList<AskMessage> m_messages;
    bool m_busy = false;
    std::optional<QUuid> m_pending;
    std::optional<QString> m_failure;
    std::function<QCoro::Task<>()> m_retry;
    const std::optional<QString> m_chatFile;
    QNetworkAccessManager* const m_network;
    std::shared_ptr<ChatWrites> m_chatWrites;
    SerialWorker m_chatWriter; // last: destroyed (waiting for the writes) first
};
