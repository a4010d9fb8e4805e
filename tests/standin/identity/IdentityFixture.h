#pragma once

#include "StandinFixture.h"
#include "identity/Outbox.h"
#include "identity/PasswordHasher.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <httplib.h>

// The stand-in with a fast password hash, and a raw HTTP client for the identity routes.
class IdentityFixture : public StandinFixture {
protected:
    struct Reply {
        int status = 0;
        QJsonObject json;
        QString body;
    };

    void configure(standin::StandinOptions& options) override { options.developmentRoutes = true; }

    void SetUp() override {
        standin::identity::PasswordHasher::setIterations(1000);
        StandinFixture::SetUp();
    }
    void TearDown() override {
        StandinFixture::TearDown();
        standin::identity::PasswordHasher::setIterations(
            standin::identity::PasswordHasher::kDefaultIterations);
    }

    // Waits for the reply however long the stand-in takes (dozens of guesses hashed at once on a loaded
    // machine take longer than the client's own 5 s); a test that hangs is ended by its runner.
    httplib::Client client() {
        httplib::Client made("127.0.0.1", server().port());
        made.set_read_timeout(std::chrono::hours(1));
        return made;
    }

    Reply post(const std::string& path, const QJsonObject& body, const QString& bearer = {}) {
        httplib::Client client = this->client();
        httplib::Headers headers;
        if (!bearer.isEmpty())
            headers.emplace("Authorization", "Bearer " + bearer.toStdString());
        return toReply(client.Post(path.c_str(), headers, QJsonDocument(body).toJson().toStdString(),
                                   "application/json"));
    }

    Reply postForm(const std::string& path, const httplib::Params& form) {
        httplib::Client client = this->client();
        return toReply(client.Post(path.c_str(), form));
    }

    Reply get(const std::string& path, const QString& bearer = {}) {
        httplib::Client client = this->client();
        httplib::Headers headers;
        if (!bearer.isEmpty())
            headers.emplace("Authorization", "Bearer " + bearer.toStdString());
        return toReply(client.Get(path.c_str(), headers));
    }

    // The path and query of a link the stand-in put in a mail.
    static std::string pathOf(const QString& link) {
        const QUrl url(link);
        return (url.path() + u'?' + url.query(QUrl::FullyEncoded)).toStdString();
    }

    Reply createAccount(const QString& email, const QString& password) {
        return post("/identity/accounts", {{"email", email}, {"password", password}});
    }

    std::optional<standin::identity::OutboxMessage> lastMessageTo(const QString& recipient) {
        return standin::identity::Outbox(server().context()).latest(recipient);
    }

    // Whether any file of the stand-in's data folder (database, its log, files) holds `secret`.
    bool dataFolderContains(const QString& secret) {
        QDirIterator it(server().context().options().dataDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
                return true;
        }
        return false;
    }

private:
    static Reply toReply(const httplib::Result& result) {
        Reply reply;
        if (!result)
            return reply;
        reply.status = result->status;
        reply.body = QString::fromStdString(result->body);
        reply.json = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
        return reply;
    }
};
