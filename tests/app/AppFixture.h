#pragma once

#include "AsyncTest.h"
#include "Screenshots.h"
#include "SignInBrandColumn.h"
#include "StandinFixture.h"
#include "auth/HttpAuthService.h"
#include "auth/MemorySecretStore.h"
#include "core/ApiRequestFrame.h"
#include "core/Settings.h"
#include "identity/IdentityStore.h"
#include "identity/Outbox.h"
#include "identity/PasswordHasher.h"
#include "signin/AuthController.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

// The stand-in (with fast password hashing), an authentication client of its identity service
// with an in-memory keyring, settings in a temporary folder, and one AuthController over them.
class AppFixture : public StandinFixture {
protected:
    void SetUp() override {
        standin::identity::PasswordHasher::setIterations(1000);
        StandinFixture::SetUp();
        settings = std::make_shared<Settings>(settingsDir.filePath(QStringLiteral("settings.ini")),
                                              QSettings::IniFormat);
        secrets = std::make_shared<MemorySecretStore>();
        makeAuth();
    }

    void TearDown() override {
        auth.reset();
        service.reset();
        ApiRequestFrame::threadManager()->clearConnectionCache();
        StandinFixture::TearDown();
        standin::identity::PasswordHasher::setIterations(
            standin::identity::PasswordHasher::kDefaultIterations);
    }

    AuthConfig authConfig() const {
        AuthConfig config;
        config.endpoint = QUrl(baseUrl().toString() + QStringLiteral("/identity"));
        return config;
    }

    // A fresh client and account object, as at a new start of the program.
    void makeAuth() {
        auth.reset();
        service = std::make_unique<HttpAuthService>(authConfig(), secrets);
        auth = std::make_unique<AuthController>(*service, secrets, baseUrl(), settings.get());
    }

    // Waits for the first sign-in state callback.
    bool waitForKnownState() {
        return waitUntil([this] { return auth->state() != AuthController::State::unknown; });
    }

    // A verified email account on the stand-in; returns its user id.
    QString createVerifiedAccount(const QString& email, const QString& password) {
        using namespace standin::identity;
        IdentityStore store(server().context());
        const auto user =
            store.createPasswordUser(*IdentityStore::normalizeEmail(email), PasswordHasher::hash(password));
        store.setEmailVerified(user->id);
        return user->id;
    }

    // Signs the account in through the account object and waits until the window would route.
    bool signIn(const QString& email, const QString& password) {
        await(auth->signIn(email, password));
        return waitUntil([this] { return auth->state() == AuthController::State::signedIn; });
    }

    int requestsTo(const QString& method, const QString& path) const {
        int count = 0;
        for (const auto& request : requests())
            count += request.method == method && request.path == path ? 1 : 0;
        return count;
    }

    // Renders a widget to a PNG under the build folder, for a person to look at.
    // Once the sign-in screen's sample cards (drawn on a pool thread) have arrived, if it shows them.
    static QString savePng(QWidget& widget, const QString& name) {
        for (SignInBrandColumn* column : widget.findChildren<SignInBrandColumn*>())
            EXPECT_TRUE(waitUntil([column] { return column->isComplete(); }));
        return saveScreenshot(widget, name);
    }

    QTemporaryDir settingsDir;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<MemorySecretStore> secrets;
    std::unique_ptr<HttpAuthService> service;
    std::unique_ptr<AuthController> auth;
};
