#pragma once

#include "StandinFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

// Route tests: a plain httplib client against the in-process stand-in, with bearer tokens of
// two users so that every route can be checked for owner isolation.
class StandinRouteTest : public StandinFixture {
protected:
    static inline const QString userA = QStringLiteral("user-a");
    static inline const QString userB = QStringLiteral("user-b");

    httplib::Client client() {
        httplib::Client c("127.0.0.1", server().port());
        // Waits for the reply however long the stand-in takes (a first statute read builds the
        // index, slowly under a sanitizer on a loaded machine); a test that hangs is ended by its
        // runner's time-out rather than failing on a slow machine.
        c.set_read_timeout(std::chrono::hours(1));
        return c;
    }

    httplib::Headers auth(const QString& user, httplib::Headers extra = {}) {
        if (!user.isEmpty())
            extra.emplace("Authorization", "Bearer " + token(user).toStdString());
        return extra;
    }

    httplib::Result get(const std::string& path, const QString& user) {
        return client().Get(path.c_str(), auth(user));
    }

    httplib::Result del(const std::string& path, const QString& user) {
        return client().Delete(path.c_str(), auth(user));
    }

    httplib::Result post(const std::string& path, const QByteArray& body, const QString& user,
                         httplib::Headers extra = {}) {
        return client().Post(path.c_str(), auth(user, std::move(extra)), body.toStdString(),
                             "application/json");
    }

    httplib::Result post(const std::string& path, const QJsonObject& body, const QString& user,
                         httplib::Headers extra = {}) {
        return post(path, QJsonDocument(body).toJson(QJsonDocument::Compact), user, std::move(extra));
    }

    static QJsonObject json(const httplib::Result& result) {
        return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object()
                      : QJsonObject{};
    }

    static QString errorText(const httplib::Result& result) {
        return json(result).value(QStringLiteral("error")).toString();
    }

    // The path of a URL the stand-in handed out (on its own origin).
    std::string pathOf(const QString& url) const {
        const QString origin = const_cast<StandinRouteTest*>(this)->server().origin();
        EXPECT_TRUE(url.startsWith(origin)) << url.toStdString();
        return url.mid(origin.size()).toStdString();
    }
};
