#include "AuthControllerFixture.h"

#include <QSignalSpy>

namespace {

using State = AuthController::State;
const QString kPassword = QStringLiteral("s3cret-pass");

class AuthControllerTest : public AuthControllerFixture {
protected:
    // An email account made through the client alone (no controller), then signed out again.
    AuthUser accountMadeElsewhere(const QString& email) {
        auto other = makeService();
        const auto user = await(other->createUser(email, kPassword));
        EXPECT_TRUE(user);
        return user ? *user : AuthUser{};
    }
};

TEST_F(AuthControllerTest, StartsUnknownWithTheStoredNumberUntilTheFirstCallbackSaysNobody) {
    settings->setValue(AuthController::kSignedInPhoneKey, QStringLiteral("+91 98000 00010"));
    AuthController& controller = makeController();
    EXPECT_EQ(controller.state(), State::unknown);
    EXPECT_EQ(controller.phoneNumber(), QStringLiteral("+91 98000 00010"));

    ASSERT_TRUE(waitForState(controller, State::signedOut));
    EXPECT_EQ(controller.phoneNumber(), std::nullopt);
    EXPECT_EQ(controller.uid(), std::nullopt);
    EXPECT_EQ(setting(AuthController::kSignedInPhoneKey).toString(), QStringLiteral("+91 98000 00010"))
        << "the setting itself stays";
}

TEST_F(AuthControllerTest, ARememberedUserWithoutANumberKeepsTheStoredOneAndIsReloadedAtStart) {
    // Signed in on an earlier run: the session is in the secret store when the client starts.
    {
        auto earlier = makeService();
        ASSERT_TRUE(await(earlier->createUser(QStringLiteral("back@example.com"), kPassword)));
    }
    service = makeService();
    settings->setValue(AuthController::kSignedInPhoneKey, QStringLiteral("+919800000011"));
    server().clearRequests();

    AuthController& controller = makeController();
    ASSERT_TRUE(waitForState(controller, State::signedIn));
    EXPECT_EQ(controller.phoneNumber(), QStringLiteral("+919800000011"));
    EXPECT_EQ(controller.emailAddress(), QStringLiteral("back@example.com"));
    EXPECT_FALSE(controller.needsEmailVerification()) << "\"authMethod\" absent counts as phone";
    EXPECT_TRUE(waitUntil([&] { return !requestsTo(QStringLiteral("/identity/user")).empty(); }))
        << "the user is reloaded once the session has been read";
}

TEST_F(AuthControllerTest, RegisterTrimsTheNameAndReportsTheVerificationMail) {
    const struct {
        const char* name;
        QString displayName;
        std::optional<QString> expected;
    } cases[] = {
        {"trimmed", QStringLiteral(" \tAsha Rao \n"), QStringLiteral("Asha Rao")},
        {"only spaces", QStringLiteral("   "), std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString email = QStringLiteral("Asha%1@Example.com").arg(++n);
        AuthController& controller = startedController();
        settings->setValue(AuthController::kAuthMethodKey, QStringLiteral("phone"));
        await(controller.registerAccount(c.displayName, email, kPassword));
        EXPECT_EQ(controller.statusMessage(),
                  QStringLiteral("Account created — verification link sent to %1.").arg(email))
            << c.name;
        EXPECT_EQ(controller.displayName(), c.expected) << c.name;
        EXPECT_EQ(service->currentUser()->displayName, c.expected) << c.name;
        EXPECT_TRUE(controller.needsEmailVerification()) << c.name;
        EXPECT_EQ(setting(AuthController::kAuthMethodKey).toString(), QStringLiteral("email")) << c.name;
        EXPECT_TRUE(lastMessageTo(email.toLower())) << c.name;
        ASSERT_TRUE(waitForState(controller, State::signedIn)) << c.name;
        EXPECT_EQ(controller.statusMessage().has_value(), true) << "the sentence outlives the sign-in";
        controller.signOut();
    }
}

TEST_F(AuthControllerTest, RegisterDoesNotClaimAMailThatWasNotSent) {
    standin::identity::Outbox(server().context()).setDeliveryFailing(true);
    AuthController& controller = startedController();
    await(controller.registerAccount(QStringLiteral("Ravi"), QStringLiteral("ravi@example.com"), kPassword));
    EXPECT_EQ(
        controller.statusMessage(),
        QStringLiteral("Account created — but the verification link couldn't be sent to ravi@example.com."));
    EXPECT_TRUE(controller.needsEmailVerification());
    EXPECT_TRUE(waitForState(controller, State::signedIn));
}

TEST_F(AuthControllerTest, FailedRegistrationOrSignInShowsTheReasonAndLeavesEmailAsTheMethod) {
    accountMadeElsewhere(QStringLiteral("taken@example.com"));
    AuthController& controller = startedController();
    const struct {
        const char* name;
        std::function<QCoro::Task<>()> attempt;
        QString message;
    } cases[] = {
        {"register a taken address",
         [&] {
             return controller.registerAccount(QStringLiteral("T"), QStringLiteral("taken@example.com"),
                                               kPassword);
         },
         QStringLiteral("The email address is already in use by another account.")},
        {"wrong password",
         [&] { return controller.signIn(QStringLiteral("taken@example.com"), QStringLiteral("wrong-pass")); },
         QStringLiteral("The email address or password is incorrect.")},
    };
    for (const auto& c : cases) {
        settings->setValue(AuthController::kAuthMethodKey, QStringLiteral("phone"));
        await(c.attempt());
        EXPECT_EQ(controller.statusMessage(), c.message) << c.name;
        EXPECT_EQ(setting(AuthController::kAuthMethodKey).toString(), QStringLiteral("email")) << c.name;
        EXPECT_EQ(controller.state(), State::signedOut) << c.name;
        EXPECT_FALSE(controller.needsEmailVerification()) << c.name;
    }
}

TEST_F(AuthControllerTest, SignInSetsTheVerificationFlagAndNoMessage) {
    accountMadeElsewhere(QStringLiteral("in@example.com"));
    AuthController& controller = startedController();
    controller.setStatusMessage(QStringLiteral("old"));
    await(controller.signIn(QStringLiteral("in@example.com"), kPassword));
    EXPECT_EQ(controller.statusMessage(), std::nullopt);
    EXPECT_TRUE(controller.needsEmailVerification());
    ASSERT_TRUE(waitForState(controller, State::signedIn));
    EXPECT_EQ(controller.uid(), service->currentUser()->uid);
    EXPECT_EQ(controller.emailAddress(), QStringLiteral("in@example.com"));
}

TEST_F(AuthControllerTest, PasswordResetKeepsTheOldSentenceUntilItsOwnOutcome) {
    accountMadeElsewhere(QStringLiteral("reset@example.com"));
    AuthController& controller = startedController();
    const struct {
        QString email;
        QString message;
    } cases[] = {
        {QStringLiteral("reset@example.com"),
         QStringLiteral("Password-reset link sent to reset@example.com.")},
        // The service answers alike for an address without an account.
        {QStringLiteral("nobody@example.com"),
         QStringLiteral("Password-reset link sent to nobody@example.com.")},
    };
    for (const auto& c : cases) {
        controller.setStatusMessage(QStringLiteral("earlier"));
        QSignalSpy changes(&controller, &AuthController::statusMessageChanged);
        await(controller.sendPasswordReset(c.email));
        EXPECT_EQ(controller.statusMessage(), c.message);
        EXPECT_EQ(changes.count(), 1) << "not cleared first";
    }
    EXPECT_TRUE(lastMessageTo(QStringLiteral("reset@example.com")));
}

TEST_F(AuthControllerTest, ResendVerificationSaysWhetherAMailWentOut) {
    AuthController& controller = startedController();
    await(controller.resendVerification());
    EXPECT_EQ(controller.statusMessage(),
              QStringLiteral("Couldn't re-send the verification link — nobody is signed in."));
    EXPECT_TRUE(standin::identity::Outbox(server().context()).messages().empty());

    await(controller.registerAccount({}, QStringLiteral("again@example.com"), kPassword));
    const auto mailsBefore = standin::identity::Outbox(server().context()).messages().size();
    await(controller.resendVerification());
    EXPECT_EQ(controller.statusMessage(), QStringLiteral("Verification link re-sent."));
    EXPECT_EQ(standin::identity::Outbox(server().context()).messages().size(), mailsBefore + 1);

    standin::identity::Outbox(server().context()).setDeliveryFailing(true);
    await(controller.resendVerification());
    EXPECT_EQ(controller.statusMessage(),
              QStringLiteral(
                  "Couldn't re-send the verification link — The mail could not be sent. Try again later."));
}

TEST_F(AuthControllerTest, TokenIsWithheldOnlyFromAnEmailSignInWithAnUnverifiedAddress) {
    AuthController& controller = startedController();
    EXPECT_EQ(await(controller.idToken()), std::nullopt) << "nobody signed in";

    await(controller.registerAccount({}, QStringLiteral("rule@example.com"), kPassword));
    const struct {
        const char* name;
        std::optional<QString> method;
        bool token;
    } cases[] = {
        {"email, unverified", QStringLiteral("email"), false},
        {"phone, unverified", QStringLiteral("phone"), true},
        {"method absent", std::nullopt, true},
    };
    for (const auto& c : cases) {
        if (c.method)
            settings->setValue(AuthController::kAuthMethodKey, *c.method);
        else
            settings->remove(AuthController::kAuthMethodKey);
        EXPECT_EQ(await(controller.idToken()).has_value(), c.token) << c.name;
        EXPECT_EQ(await(controller.tokenProvider()()).has_value(), c.token) << c.name;
    }

    settings->setValue(AuthController::kAuthMethodKey, QStringLiteral("email"));
    ASSERT_EQ(openLastLink(QStringLiteral("rule@example.com")), 200);
    EXPECT_TRUE(controller.needsEmailVerification());
    EXPECT_TRUE(await(controller.reloadUser()));
    EXPECT_FALSE(controller.needsEmailVerification());
    const auto token = await(controller.idToken());
    ASSERT_TRUE(token);
    httplib::Client client("127.0.0.1", server().port());
    const auto whoami = client.Get("/api/whoami", {{"Authorization", "Bearer " + token->toStdString()}});
    ASSERT_TRUE(whoami);
    EXPECT_EQ(whoami->status, 200) << "the backend takes the token of a verified account";
}

TEST_F(AuthControllerTest, EmailMethodWithoutAnAddressStillGetsAToken) {
    AuthController& controller = startedController();
    standin::identity::IdentityStore store(server().context());
    const auto user = store.findOrCreatePhoneUser(QStringLiteral("+919800000012"));
    ASSERT_TRUE(await(service->signInWithCustomToken(store.issueCustomToken(user.id))));
    settings->setValue(AuthController::kAuthMethodKey, QStringLiteral("email"));
    ASSERT_TRUE(waitForState(controller, State::signedIn));
    EXPECT_FALSE(controller.needsEmailVerification());
    EXPECT_TRUE(await(controller.idToken()));
}

TEST_F(AuthControllerTest, ReloadUserFallsBackToTheLastKnownRecord) {
    AuthController& controller = startedController();
    EXPECT_FALSE(await(controller.reloadUser())) << "nobody signed in";
    EXPECT_TRUE(requestsTo(QStringLiteral("/identity/user")).empty());

    accountMadeElsewhere(QStringLiteral("cached@example.com"));
    await(controller.signIn(QStringLiteral("cached@example.com"), kPassword));
    ASSERT_TRUE(waitForState(controller, State::signedIn));
    EXPECT_TRUE(controller.needsEmailVerification());
    await(controller.resendVerification());
    ASSERT_EQ(openLastLink(QStringLiteral("cached@example.com")), 200);
    EXPECT_TRUE(await(controller.reloadUser()));
    EXPECT_FALSE(controller.needsEmailVerification());

    // The service cannot be reached: the last known record answers.
    server().stop();
    EXPECT_TRUE(await(controller.reloadUser()));
    EXPECT_EQ(controller.emailAddress(), QStringLiteral("cached@example.com"));
    EXPECT_FALSE(controller.needsEmailVerification());
    EXPECT_EQ(controller.state(), State::signedIn);
}

TEST_F(AuthControllerTest, SignOutClearsTheAccountAndNoTokenOutlivesIt) {
    AuthController& controller = startedController();
    await(controller.registerAccount(QStringLiteral("Out"), QStringLiteral("out@example.com"), kPassword));
    ASSERT_TRUE(waitForState(controller, State::signedIn));
    settings->remove(AuthController::kAuthMethodKey);
    settings->setValue(AuthController::kSignedInPhoneKey, QStringLiteral("+919800000013"));
    controller.setAwaitingCode(true);
    controller.setPendingPhone(QStringLiteral("+919800000013"));

    // A token that has to be renewed is still on its way when the user signs out.
    clockOffset = 2 * 3600;
    const TokenProvider provider = controller.tokenProvider();
    auto pending = provider();
    controller.signOut();

    EXPECT_EQ(controller.state(), State::signedOut);
    EXPECT_EQ(controller.uid(), std::nullopt);
    EXPECT_EQ(controller.emailAddress(), std::nullopt);
    EXPECT_EQ(controller.displayName(), std::nullopt);
    EXPECT_EQ(controller.phoneNumber(), std::nullopt);
    EXPECT_EQ(controller.statusMessage(), std::nullopt);
    EXPECT_EQ(controller.pendingPhone(), std::nullopt);
    EXPECT_FALSE(controller.awaitingCode());
    EXPECT_FALSE(controller.needsEmailVerification());
    EXPECT_EQ(setting(AuthController::kSignedInPhoneKey).toString(), QStringLiteral("+919800000013"));

    EXPECT_EQ(await(std::move(pending)), std::nullopt);
    EXPECT_EQ(await(provider()), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.state(), State::signedOut) << "the client's own callback changes nothing";
}

TEST_F(AuthControllerTest, FieldsNotifyOnlyOnRealChanges) {
    AuthController& controller = startedController();
    QSignalSpy status(&controller, &AuthController::statusMessageChanged);
    QSignalSpy pending(&controller, &AuthController::pendingPhoneChanged);
    QSignalSpy awaiting(&controller, &AuthController::awaitingCodeChanged);
    controller.setStatusMessage(std::nullopt);
    controller.setPendingPhone(std::nullopt);
    controller.setAwaitingCode(false);
    EXPECT_EQ(status.count() + pending.count() + awaiting.count(), 0);
    controller.setStatusMessage(QStringLiteral("a"));
    controller.setStatusMessage(QStringLiteral("a"));
    controller.setStatusMessage(QString());
    EXPECT_EQ(status.count(), 2) << "the empty text is not the absent one";
}

TEST_F(AuthControllerTest, ARequestOutlivingItsControllerEndsQuietly) {
    accountMadeElsewhere(QStringLiteral("gone@example.com"));
    auto controller = std::make_unique<AuthController>(*service, secrets, baseUrl(), settings.get());
    auto pending = controller->signIn(QStringLiteral("gone@example.com"), kPassword);
    controller.reset();
    await(std::move(pending)); // ends without touching the controller (the sanitizer build checks it)
    EXPECT_TRUE(service->currentUser().has_value()) << "the service's own sign-in still completed";
}

} // namespace
