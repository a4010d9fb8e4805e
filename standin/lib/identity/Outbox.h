#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace standin {
class StandinContext;
class StandinDatabase;
} // namespace standin

namespace standin::identity {

// A mail or text message that the stand-in "sent".
struct OutboxMessage {
    qint64 id = 0;
    QString channel; // "email" or "sms"
    QString recipient;
    QString subject;
    QString body;
    QString link; // the action link of a mail, else empty
    QString code; // the one-time code of a text message, else empty
    QDateTime createdAt;

    // {"id", "channel", "to", "subject", "body", "link"?, "code"?, "createdAt"}
    QJsonObject toJson() const;
};

// Where the stand-in delivers mails and text messages instead of sending them: a table that tests
// read (and GET /identity/dev/outbox serves), and the file "outbox.txt" in the data folder for a
// person trying the program. Delivery can be made to fail, for tests of that path.
class Outbox {
public:
    static constexpr auto kFileName = "outbox.txt";

    explicit Outbox(StandinContext& context);
    static void ensureSchema(StandinDatabase& db);

    // False (and nothing kept) while delivery is failing.
    bool send(OutboxMessage message);
    // Oldest first; only those to `recipient` when given.
    std::vector<OutboxMessage> messages(const std::optional<QString>& recipient = std::nullopt);
    std::optional<OutboxMessage> latest(const QString& recipient);

    bool deliveryFailing();
    void setDeliveryFailing(bool failing);
    QString filePath() const;

private:
    StandinContext& m_context;
};

} // namespace standin::identity
