#pragma once

#include "AsyncTest.h"
#include "StandinFixture.h"
#include "StatuteFixtures.h"
#include "acts/ActsController.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

inline TokenProvider actsToken(std::optional<QString> token) {
    return [token] {
        return [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> {
            co_return value;
        }(token);
    };
}

// The stand-in with its sample statutes, a signed-in user and a controller that talks to it through
// a manager whose finished replies are counted (so that tests can wait for a reply that the
// controller drops).
class ActsStandinTest : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        m_manager = std::make_unique<QNetworkAccessManager>();
        QObject::connect(m_manager.get(), &QNetworkAccessManager::finished, [this] { ++m_finished; });
    }
    void TearDown() override {
        m_manager.reset();
        StandinFixture::TearDown();
    }

    BackendContext context() const { return BackendContext(baseUrl(), actsToken(token(userId))); }
    // A controller of the signed-in user, or, with signedIn false, of an account whose token
    // provider gives nothing (nobody signed in, or an unverified email account).
    std::shared_ptr<ActsController> makeController(bool signedIn = true) {
        const BackendContext backend =
            signedIn ? context() : BackendContext(baseUrl(), actsToken(std::nullopt));
        return std::make_shared<ActsController>(ActsClient(backend, m_manager.get()));
    }
    int finishedReplies() const { return m_finished; }
    std::vector<standin::RecordedRequest> requestsTo(const QString& path) const {
        std::vector<standin::RecordedRequest> found;
        for (const auto& request : requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }
    // The hit of a search for text that belongs to actid.
    static std::optional<ActHit> hitOf(const ActsController& controller, const QString& actid) {
        for (const ActHit& hit : controller.results())
            if (hit.actid == actid)
                return hit;
        return std::nullopt;
    }

    const QString userId = QStringLiteral("reader-1");

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    int m_finished = 0;
};

inline ActSection sectionNumbered(qint64 id, const QString& number, const QString& heading = {},
                                  const QString& body = {}) {
    ActSection section;
    section.id = id;
    section.sectionNo = number;
    if (!heading.isEmpty())
        section.heading = heading;
    if (!body.isEmpty())
        section.bodyText = body;
    return section;
}
