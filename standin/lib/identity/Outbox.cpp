#include "Outbox.h"

#include "StandinContext.h"

#include <QDir>
#include <QFile>
#include <mutex>

namespace standin::identity {

namespace {
std::mutex g_fileMutex;

OutboxMessage messageFrom(const Row& row) {
    OutboxMessage message;
    message.id = row[0].toLongLong();
    message.channel = row[1].toString();
    message.recipient = row[2].toString();
    message.subject = row[3].toString();
    message.body = row[4].toString();
    message.link = row[5].toString();
    message.code = row[6].toString();
    message.createdAt = QDateTime::fromSecsSinceEpoch(row[7].toLongLong(), Qt::UTC);
    return message;
}
} // namespace

QJsonObject OutboxMessage::toJson() const {
    QJsonObject json{
        {QStringLiteral("id"), id},        {QStringLiteral("channel"), channel},
        {QStringLiteral("to"), recipient}, {QStringLiteral("subject"), subject},
        {QStringLiteral("body"), body},    {QStringLiteral("createdAt"), createdAt.toString(Qt::ISODate)}};
    if (!link.isEmpty())
        json.insert(QStringLiteral("link"), link);
    if (!code.isEmpty())
        json.insert(QStringLiteral("code"), code);
    return json;
}

Outbox::Outbox(StandinContext& context) : m_context(context) {}

void Outbox::ensureSchema(StandinDatabase& db) {
    db.executeScript(R"sql(
        CREATE TABLE IF NOT EXISTS identity_outbox (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            channel TEXT NOT NULL,
            recipient TEXT NOT NULL,
            subject TEXT NOT NULL,
            body TEXT NOT NULL,
            link TEXT NOT NULL,
            code TEXT NOT NULL,
            created_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS identity_settings (
            name TEXT PRIMARY KEY,
            value TEXT NOT NULL);
    )sql");
}

bool Outbox::send(OutboxMessage message) {
    if (deliveryFailing())
        return false;
    message.createdAt = m_context.now();
    m_context.db().execute(
        "INSERT INTO identity_outbox (channel, recipient, subject, body, link, code, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {message.channel, message.recipient, message.subject, message.body, message.link, message.code,
         message.createdAt.toSecsSinceEpoch()});

    std::lock_guard lock(g_fileMutex);
    QFile file(filePath());
    const bool existed = file.exists();
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (!existed)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString text = QStringLiteral("--- %1 %2 to %3\n")
                           .arg(message.createdAt.toString(Qt::ISODate), message.channel, message.recipient);
        if (!message.subject.isEmpty())
            text += QStringLiteral("Subject: %1\n").arg(message.subject);
        text += message.body + u'\n';
        file.write(text.toUtf8());
    }
    return true;
}

std::vector<OutboxMessage> Outbox::messages(const std::optional<QString>& recipient) {
    constexpr auto all =
        "SELECT id, channel, recipient, subject, body, link, code, created_at FROM identity_outbox "
        "ORDER BY id";
    constexpr auto to =
        "SELECT id, channel, recipient, subject, body, link, code, created_at FROM identity_outbox "
        "WHERE recipient = ?1 ORDER BY id";
    const auto rows = recipient ? m_context.db().query(to, {*recipient}) : m_context.db().query(all);
    std::vector<OutboxMessage> result;
    if (rows) {
        for (const Row& row : *rows)
            result.push_back(messageFrom(row));
    }
    return result;
}

std::optional<OutboxMessage> Outbox::latest(const QString& recipient) {
    auto all = messages(recipient);
    if (all.empty())
        return std::nullopt;
    return all.back();
}

bool Outbox::deliveryFailing() {
    const auto rows =
        m_context.db().query("SELECT value FROM identity_settings WHERE name = 'delivery_failing'");
    return rows && !rows->empty() && rows->front()[0].toString() == QLatin1String("1");
}

void Outbox::setDeliveryFailing(bool failing) {
    m_context.db().execute("INSERT INTO identity_settings (name, value) VALUES ('delivery_failing', ?1) "
                           "ON CONFLICT(name) DO UPDATE SET value = excluded.value",
                           {failing ? QStringLiteral("1") : QStringLiteral("0")});
}

QString Outbox::filePath() const {
    return QDir(m_context.options().dataDir).filePath(QLatin1String(kFileName));
}

} // namespace standin::identity
