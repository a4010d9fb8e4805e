/*
 * Drives the sign-in screen as a person would, with clicks, typed keys, Tab and Return. The
 * requests go to the server reached through server(), and the test checks what the screen, the
 * model and the auth controller then show. The fixture makes a 1000x700 SignInView once the
 * controller is signed out, and its helpers reach the model, the form column and each of the three
 * forms. Hold fault rules keep a request unanswered so busy states, repeated submits and closing
 * mid-request can be tested, and requestsTo counts what reached the server. The last test builds
 * its own controller over a secret store whose every call fails.
 */
#include "AppFixture.h"
#include "EmailSignInForm.h"
#include "FaultRule.h"
#include "FirmKeyForm.h"
#include "PasswordResetAlert.h"
#include "PhoneCodeForm.h"
#include "Screenshots.h"
#include "SignInFieldRow.h"
#include "SignInFormColumn.h"
#include "SignInView.h"
#include "appearance/WindowAppearance.h"
#include "identity/FirmKeys.h"
#include "signin/SignInModel.h"
#include "widgets/ClickableLabel.h"
#include "widgets/FlatButton.h"
#include "widgets/ToneLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Mode = SignInModel::Mode;
using standin::FaultRule;

// SetUp requires the signed-out state before any view exists. TearDown drops the view before the
// fixture's own teardown, so the view never outlives the controller it was built over.
class SignInScreenTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(waitForKnownState());
        ASSERT_EQ(auth->state(), AuthController::State::signedOut);
        view = std::make_unique<SignInView>(auth.get());
        view->resize(1000, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void TearDown() override {
        view.reset();
        AppFixture::TearDown();
    }

    SignInModel& model() { return *view->model(); }
    SignInFormColumn& column() { return *view->formColumn(); }
    EmailSignInForm& email() { return *column().emailForm(); }
    PhoneCodeForm& phone() { return *column().phoneForm(); }
    FirmKeyForm& firm() { return *column().firmForm(); }

    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The field gets focus first so the key clicks go to it. keyClicks appends to the text already
    // there, which later steps rely on, such as typing '8' after '1234567'.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<SignInView> view;
};

// The full name is typed with spaces around it, and the controller ends up holding it trimmed.
// While busy, the indicator shows and the submit button is off. Once the answer arrives, the
// status line carries the account sentence and exactly one account request has been sent.
TEST_F(SignInScreenTest, RegisteringShowsBusyThenTheAccountsSentence) {
    EXPECT_EQ(column().headerLabel()->text(), QStringLiteral("Create your account"));
    EXPECT_TRUE(email().fullNameRow()->isVisible());
    EXPECT_TRUE(email().passwordHint()->isVisible());
    EXPECT_FALSE(email().forgotButton()->isVisible());
    EXPECT_EQ(email().submitButton()->text(), QStringLiteral("Create account"));

    type(email().fullNameField(), QStringLiteral("  Adv. Kiran Rao "));
    type(email().emailField(), QStringLiteral("kiran@example.in"));
    type(email().passwordField(), QStringLiteral("1234567"));
    EXPECT_FALSE(email().submitButton()->isEnabled()) << "7 characters are too few to register";
    // Appended to the seven characters already typed, this makes eight, the Register minimum.
    type(email().passwordField(), QStringLiteral("8"));
    ASSERT_TRUE(email().submitButton()->isEnabled());

    click(email().submitButton());
    EXPECT_TRUE(model().busy());
    EXPECT_TRUE(column().busyIndicator()->isVisible());
    EXPECT_FALSE(email().submitButton()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return !model().busy(); }));
    EXPECT_FALSE(column().busyIndicator()->isVisible());
    EXPECT_EQ(auth->displayName(), QStringLiteral("Adv. Kiran Rao"));
    EXPECT_EQ(column().statusLabel()->text(),
              QStringLiteral("Account created \u2014 verification link sent to kiran@example.in."));
    EXPECT_TRUE(column().statusLabel()->isVisible());
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/identity/accounts")), 1);
}

// The address is typed with a space and a tab around it. Return in the email field does nothing;
// in the password field it submits.
TEST_F(SignInScreenTest, ReturnSubmitsOnlyFromThePasswordFieldAndOnlyOnce) {
    createVerifiedAccount(QStringLiteral("asha@example.in"), QStringLiteral("secret1"));
    click(email().modeLink());
    ASSERT_EQ(model().mode(), Mode::SignIn);
    EXPECT_FALSE(email().fullNameRow()->isVisible());
    EXPECT_TRUE(email().forgotButton()->isVisible());
    EXPECT_EQ(email().submitButton()->text(), QStringLiteral("Sign in"));

    type(email().emailField(), QStringLiteral("  asha@example.in\t"));
    type(email().passwordField(), QStringLiteral("secret1"));
    QTest::keyClick(email().emailField(), Qt::Key_Return);
    EXPECT_FALSE(model().busy()) << "Return in the email field does nothing";

    // A slow answer keeps the first submission running while the second arrives.
    const int hold = server().context().faults().add(
        FaultRule::hold(QStringLiteral("POST"), QStringLiteral("/identity/sign-in")));
    // With the sign-in request held, a second Return and a click of the button follow while the
    // model is busy. held reaching 1, together with a final request count of 1, shows that only
    // the first submission reached the server.
    QTest::keyClick(email().passwordField(), Qt::Key_Return);
    EXPECT_TRUE(model().busy());
    QTest::keyClick(email().passwordField(), Qt::Key_Return);
    click(email().submitButton());
    ASSERT_TRUE(waitUntil([&] { return server().context().faults().held(hold) == 1; }));
    EXPECT_TRUE(model().busy());
    server().context().faults().release(hold);

    ASSERT_TRUE(
        waitUntil([&] { return auth->state() == AuthController::State::signedIn && !model().busy(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/identity/sign-in")), 1);
    EXPECT_EQ(auth->emailAddress(), QStringLiteral("asha@example.in")) << "the address is sent trimmed";
}

// The button is off for a seven-character Register password, yet Return from the password field
// still sends it. The server's refusal then fills the status message.
TEST_F(SignInScreenTest, AShortPasswordIsStillSubmittedByReturnAndTheServiceDecides) {
    type(email().emailField(), QStringLiteral("new@example.in"));
    type(email().passwordField(), QStringLiteral("1234567"));
    ASSERT_FALSE(email().submitButton()->isEnabled());
    QTest::keyClick(email().passwordField(), Qt::Key_Return);
    EXPECT_TRUE(model().busy());
    ASSERT_TRUE(waitUntil([&] { return !model().busy(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/identity/accounts")), 1);
    EXPECT_TRUE(auth->statusMessage().has_value());
}

// The first click of the mode link goes to Sign in, where the wrong password fails and fills the
// status line. The second click goes back to Register. That clears the status but keeps both
// fields' text, and the link then offers sign-in.
TEST_F(SignInScreenTest, SwitchingModesKeepsTypingAndClearsTheStatusLine) {
    type(email().emailField(), QStringLiteral("someone@example.in"));
    type(email().passwordField(), QStringLiteral("wrongpass"));
    click(email().modeLink());
    click(email().submitButton());
    ASSERT_TRUE(waitUntil([&] { return !model().busy(); }));
    ASSERT_TRUE(auth->statusMessage().has_value());
    ASSERT_TRUE(column().statusLabel()->isVisible());

    click(email().modeLink());
    EXPECT_EQ(model().mode(), Mode::Register);
    EXPECT_FALSE(auth->statusMessage().has_value());
    EXPECT_FALSE(column().statusLabel()->isVisible());
    EXPECT_EQ(email().emailField()->text(), QStringLiteral("someone@example.in"));
    EXPECT_EQ(email().passwordField()->text(), QStringLiteral("wrongpass"));
    EXPECT_EQ(email().modeLink()->text().contains(QStringLiteral("Already have an account? ")), true);
}

// Forgot opens the reset alert with the address exactly as typed, spaces kept. Sending closes the
// alert without a busy state. The status line and the outbox then both show the trimmed address.
TEST_F(SignInScreenTest, ResetAlertOffersTheAddressAsTypedAndSendsItTrimmed) {
    createVerifiedAccount(QStringLiteral("ravi@example.in"), QStringLiteral("secret1"));
    click(email().modeLink());
    type(email().emailField(), QStringLiteral(" ravi@example.in "));
    click(email().forgotButton());
    PasswordResetAlert* alert = view->resetAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->field()->text(), QStringLiteral(" ravi@example.in "));
    AppFixture::savePng(*alert, QStringLiteral("signin-reset-alert"));

    click(alert->sendButton());
    EXPECT_FALSE(model().showReset());
    EXPECT_FALSE(model().busy()) << "a reset request shows no progress";
    ASSERT_TRUE(waitUntil([&] { return auth->statusMessage().has_value(); }));
    EXPECT_EQ(*auth->statusMessage(), QStringLiteral("Password-reset link sent to ravi@example.in."));
    // Outbox reads what the server has sent; a message for the address means the reset mail went
    // out.
    EXPECT_TRUE(
        standin::identity::Outbox(server().context()).latest(QStringLiteral("ravi@example.in")).has_value());
}

// The cases send an empty address and an all-space address, then cancel with a real one, and each
// time the alert must close. Both the field and the model's email are cleared first, because
// typing appends.
TEST_F(SignInScreenTest, ResetAlertSendsNothingForABlankAddressOrOnCancel) {
    click(email().modeLink());
    const struct {
        QString typed;
        bool cancel;
    } cases[] = {
        {QString(), false}, {QStringLiteral("   "), false}, {QStringLiteral("kept@example.in"), true}};
    for (const auto& c : cases) {
        email().emailField()->clear();
        model().setEmail(QString());
        type(email().emailField(), c.typed);
        click(email().forgotButton());
        PasswordResetAlert* alert = view->resetAlert();
        ASSERT_NE(alert, nullptr);
        click(c.cancel ? static_cast<QWidget*>(alert->cancelButton()) : alert->sendButton());
        ASSERT_TRUE(waitUntil([&] { return view->resetAlert() == nullptr; }));
        EXPECT_EQ(model().resetEmail(), c.typed) << "the alert's text stays until the next Forgot?";
    }
    // One real request last: any request sent above would have reached the stand-in before it.
    email().emailField()->clear();
    model().setEmail(QString());
    type(email().emailField(), QStringLiteral("sent@example.in"));
    click(email().forgotButton());
    ASSERT_NE(view->resetAlert(), nullptr);
    click(view->resetAlert()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return auth->statusMessage().has_value(); }));
    // Exactly one reset request in all, so none of the three cases above sent one.
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/identity/password-reset")), 1);
}

// The phone field starts at '+91', so typing ' 98765 43210' gives '+91 98765 43210', the number
// the code goes to. After sending, the number field locks, the code row shows and the send button
// hides.
TEST_F(SignInScreenTest, PhoneCodeSignInGoesThroughBothStages) {
    click(email().mobileButton());
    ASSERT_EQ(model().mode(), Mode::Phone);
    EXPECT_EQ(column().headerLabel()->text(), QStringLiteral("Mobile number"));
    EXPECT_EQ(phone().phoneField()->text(), QStringLiteral("+91"));
    EXPECT_FALSE(phone().sendButton()->isEnabled());
    type(phone().phoneField(), QStringLiteral(" 98765 43210"));
    ASSERT_TRUE(phone().sendButton()->isEnabled());

    click(phone().sendButton());
    ASSERT_TRUE(waitUntil([&] { return !model().busy(); }));
    ASSERT_TRUE(auth->awaitingCode());
    EXPECT_FALSE(phone().phoneField()->isEnabled());
    EXPECT_TRUE(phone().codeRow()->isVisible());
    EXPECT_FALSE(phone().sendButton()->isVisible());
    EXPECT_EQ(*auth->pendingPhone(), QStringLiteral("+91 98765 43210"));
    EXPECT_EQ(column().statusLabel()->text(), QStringLiteral("Code sent to +91 98765 43210"));

    // The different-number path unlocks the number, keeps it and empties the code.
    type(phone().codeField(), QStringLiteral("12"));
    // Going back to the number stage keeps the number, unlocks it and empties the partly typed
    // code.
    click(phone().differentNumberButton());
    EXPECT_FALSE(auth->awaitingCode());
    EXPECT_TRUE(phone().phoneField()->isEnabled());
    EXPECT_EQ(phone().phoneField()->text(), QStringLiteral("+91 98765 43210"));
    EXPECT_EQ(phone().codeField()->text(), QString());

    click(phone().sendButton());
    ASSERT_TRUE(waitUntil([&] { return auth->awaitingCode() && !model().busy(); }));
    // The code is read from the last message in the server's outbox. Five characters keep Verify
    // off. Adding the last character plus a space, seven in all, turns it on, as the model accepts
    // codes longer than six.
    const auto sms = standin::identity::Outbox(server().context()).messages();
    ASSERT_FALSE(sms.empty());
    const QString code = sms.back().code;
    ASSERT_EQ(code.size(), 6);
    type(phone().codeField(), code.left(5));
    EXPECT_FALSE(phone().verifyButton()->isEnabled());
    type(phone().codeField(), code.right(1) + QStringLiteral(" "));
    ASSERT_TRUE(phone().verifyButton()->isEnabled());
    click(phone().verifyButton());
    ASSERT_TRUE(waitUntil([&] { return auth->state() == AuthController::State::signedIn; }));
    EXPECT_FALSE(auth->awaitingCode());
}

// While the send-otp request is held, the use-email link stays enabled and switches to Register.
// The request is not cancelled, and busy clears after the release. The number typed in phone mode,
// '+91' followed by '9876543210', then shows in the firm form's own field, enabled.
TEST_F(SignInScreenTest, LinksStayUsableWhileARequestRunsAndTheNumberIsShared) {
    click(email().mobileButton());
    type(phone().phoneField(), QStringLiteral("9876543210"));
    const int hold = server().context().faults().add(
        FaultRule::hold(QStringLiteral("POST"), QStringLiteral("/api/phone/send-otp")));
    click(phone().sendButton());
    ASSERT_TRUE(model().busy());
    EXPECT_FALSE(phone().sendButton()->isEnabled());
    EXPECT_TRUE(phone().useEmailButton()->isEnabled());
    click(phone().useEmailButton());
    EXPECT_EQ(model().mode(), Mode::Register);
    EXPECT_TRUE(email().isVisible());
    ASSERT_TRUE(waitUntil([&] { return server().context().faults().held(hold) == 1; }));
    server().context().faults().release(hold);
    ASSERT_TRUE(waitUntil([&] { return !model().busy(); })) << "the request was not cancelled";

    model().switchMode(Mode::Firm);
    EXPECT_EQ(firm().phoneField()->text(), QStringLiteral("+919876543210"));
    EXPECT_TRUE(firm().phoneField()->isEnabled());
    // Coming back to phone mode shows the number stage, not the code stage, with the number
    // editable.
    model().switchMode(Mode::Phone);
    EXPECT_FALSE(auth->awaitingCode()) << "entering phone mode always shows the number stage";
    EXPECT_TRUE(phone().phoneField()->isEnabled());
}

// Ctrl+Shift+K opens firm mode. 'WRONG-KEY' is nine characters, one short, so the button stays off
// and the hint shows; 'X' makes ten. The wrong key fails, leaving the controller signed out with
// the button on again. The right key signs in with the number trimmed, and the key must not appear
// under 'readerDevKey' in the settings.
TEST_F(SignInScreenTest, FirmKeySignInRemembersTheKeyInTheKeyringOnly) {
    const QString key = standin::identity::FirmKeys(server().context())
                            .create(QStringLiteral("+919812345678"), QStringLiteral("CHAMBERS-KEY-01"));
    ASSERT_FALSE(key.isEmpty());
    QTest::keySequence(view.get(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    ASSERT_EQ(model().mode(), Mode::Firm);
    EXPECT_EQ(column().headerLabel()->text(), QStringLiteral("Firm sign-in"));

    type(firm().phoneField(), QStringLiteral("9812345678 "));
    type(firm().keyField(), QStringLiteral("WRONG-KEY"));
    EXPECT_FALSE(firm().signInButton()->isEnabled()) << "9 characters";
    EXPECT_TRUE(firm().keyHint()->isVisible()) << "the form says why the button stays off";
    EXPECT_EQ(firm().keyHint()->text(), SignInModel::kFirmKeyHint);
    AppFixture::savePng(*view, QStringLiteral("sign-in-firm-key-too-short"));
    type(firm().keyField(), QStringLiteral("X"));
    ASSERT_TRUE(firm().signInButton()->isEnabled());
    EXPECT_FALSE(firm().keyHint()->isVisible());
    click(firm().signInButton());
    ASSERT_TRUE(waitUntil([&] { return !model().busy(); }));
    EXPECT_EQ(auth->state(), AuthController::State::signedOut);
    EXPECT_TRUE(column().statusLabel()->isVisible());
    EXPECT_TRUE(firm().signInButton()->isEnabled()) << "enabled again after a failed attempt";

    // Both the field and the model are cleared, so the right key replaces the wrong one rather
    // than being appended to it.
    firm().keyField()->clear();
    model().setFirmKey(QString());
    type(firm().keyField(), QStringLiteral("CHAMBERS-KEY-01"));
    click(firm().signInButton());
    ASSERT_TRUE(waitUntil([&] { return auth->state() == AuthController::State::signedIn; }));
    EXPECT_EQ(auth->phoneNumber(), QStringLiteral("+919812345678")) << "the number is sent trimmed";
    EXPECT_FALSE(settings->contains(QStringLiteral("readerDevKey")));

    // A new screen, as after a sign-out, finds the key again.
    auth->signOut();
    // A new view over the signed-out controller fills in the remembered key only after some
    // events, hence the wait. It then shows the key in the firm key field, masked.
    SignInView again(auth.get());
    ASSERT_TRUE(waitUntil([&] { return again.model()->firmKey() == QStringLiteral("CHAMBERS-KEY-01"); }));
    again.model()->switchMode(Mode::Firm);
    EXPECT_EQ(again.formColumn()->firmForm()->keyField()->text(), QStringLiteral("CHAMBERS-KEY-01"));
    EXPECT_EQ(again.formColumn()->firmForm()->keyField()->echoMode(), QLineEdit::Password);
}

// The sign-in request is held and the view destroyed; the QPointer going null shows the model went
// with it. Once released, the request still signs the controller in. The final processEvents lets
// the remaining queued work run with no screen, and the test passes only if that does not crash.
TEST_F(SignInScreenTest, ClosingTheScreenMidRequestIsHarmless) {
    createVerifiedAccount(QStringLiteral("mid@example.in"), QStringLiteral("secret1"));
    click(email().modeLink());
    type(email().emailField(), QStringLiteral("mid@example.in"));
    type(email().passwordField(), QStringLiteral("secret1"));
    const int hold = server().context().faults().add(
        FaultRule::hold(QStringLiteral("POST"), QStringLiteral("/identity/sign-in")));
    click(email().submitButton());
    ASSERT_TRUE(waitUntil([&] { return server().context().faults().held(hold) == 1; }));
    QPointer<SignInModel> model = view->model();
    view.reset();
    EXPECT_TRUE(model.isNull());
    server().context().faults().release(hold);
    ASSERT_TRUE(waitUntil([&] { return auth->state() == AuthController::State::signedIn; }));
    QCoreApplication::processEvents(); // the sign-in's last steps run with the screen gone
}

// Checks only the first three stops of the register form: Tab from the full name reaches the
// email, then the password.
TEST_F(SignInScreenTest, TabWalksTheFormInReadingOrder) {
    QWidget* expected[] = {email().fullNameField(), email().emailField(), email().passwordField()};
    email().fullNameField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return email().fullNameField()->hasFocus(); }));
    for (size_t i = 1; i < std::size(expected); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]) << i;
    }
}

// In every mode Tab reaches each control of the shown form once and comes back round, whichever form
// was built first, and never stops where nothing shows focus (the scroll area round the form).
TEST_F(SignInScreenTest, TabReachesEveryControlOfEachFormAndComesBackRound) {
    for (const Mode mode : {Mode::Firm, Mode::Phone, Mode::SignIn, Mode::Register}) {
        model().switchMode(mode);
        QCoreApplication::processEvents();
        QWidget* first = column().firstFocus();
        ASSERT_NE(first, nullptr) << int(mode);
        // The form is found by climbing from firstFocus to the widget whose parent is the form
        // column. The expected stops are that form's visible, enabled children that accept Tab
        // focus.
        QWidget* form = first->parentWidget();
        while (form->parentWidget() != &column())
            form = form->parentWidget();
        QSet<QWidget*> controls;
        for (QWidget* child : form->findChildren<QWidget*>())
            if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus))
                controls.insert(child);

        first->setFocus();
        ASSERT_TRUE(waitUntil([&] { return first->hasFocus(); })) << int(mode);
        QSet<QWidget*> reached{first};
        // At most 20 Tabs are pressed, and the walk stops when focus returns to the first control.
        // Each stop must lie in the form and be new. The set reached must then equal the expected
        // set exactly, so a control that is skipped or a stray stop both fail.
        for (int step = 0; step < 20; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == first)
                break;
            EXPECT_TRUE(form->isAncestorOf(now)) << int(mode) << ": " << now->metaObject()->className();
            EXPECT_FALSE(reached.contains(now)) << int(mode) << ": reached twice";
            reached.insert(now);
        }
        EXPECT_EQ(QApplication::focusWidget(), first) << int(mode) << ": Tab comes back round";
        EXPECT_EQ(reached, controls) << int(mode);
    }
}

// The mobile and firm forms from the keyboard: Return does what the button under the field does,
// the caret waits in the code field once the code is sent, and an error stands under the field it
// concerns, in the error colour.
TEST_F(SignInScreenTest, ReturnSubmitsThePhoneAndFirmFormsAndErrorsStandByTheirField) {
    // Switching to phone mode puts the caret in the number field. Return there sends the code and
    // moves the caret to the code field. The sent news takes the secondary label colour, and the
    // wrong code's error takes the system red.
    click(email().mobileButton());
    ASSERT_EQ(model().mode(), Mode::Phone);
    EXPECT_TRUE(phone().phoneField()->hasFocus()) << "the form that comes takes the caret";
    QTest::keyClicks(phone().phoneField(), QStringLiteral(" 98765 43210"));
    QTest::keyClick(phone().phoneField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return auth->awaitingCode() && !model().busy(); })) << "Return sent the code";
    EXPECT_TRUE(phone().codeField()->hasFocus()) << "the caret is in the code field";
    EXPECT_EQ(column().statusLabel()->text(), QStringLiteral("Code sent to +91 98765 43210"));
    EXPECT_EQ(column().statusLabel()->palette().color(QPalette::WindowText),
              AdaptiveColor::secondaryLabel(view->palette()))
        << "news is not an error";

    QTest::keyClicks(phone().codeField(), QStringLiteral("000000"));
    QTest::keyClick(phone().codeField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !model().busy() && auth->statusMessage().has_value(); }))
        << "Return verified";
    EXPECT_EQ(auth->state(), AuthController::State::signedOut);
    EXPECT_TRUE(auth->statusIsError());
    EXPECT_EQ(column().statusLabel()->palette().color(QPalette::WindowText),
              AdaptiveColor::systemRed(view->palette()));
    // The status label's box must be a child of the phone form, lying below the code row and above
    // the verify button.
    const QRect codeRow = phone().codeRow()->geometry();
    const QWidget* statusBox = column().statusLabel()->parentWidget();
    EXPECT_EQ(statusBox->parentWidget(), &phone()) << "the error stands in the form";
    EXPECT_GE(statusBox->geometry().top(), codeRow.bottom());
    EXPECT_LT(statusBox->geometry().top(), phone().verifyButton()->geometry().top())
        << "right under the code field";

    QTest::keySequence(view.get(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    ASSERT_EQ(model().mode(), Mode::Firm);
    EXPECT_TRUE(firm().phoneField()->hasFocus()) << "the form that comes takes the caret";
    // Return in the firm number field moves on to the key field instead of submitting.
    QTest::keyClick(firm().phoneField(), Qt::Key_Return);
    EXPECT_TRUE(firm().keyField()->hasFocus()) << "Return in the number goes on to the key";
    QTest::keyClicks(firm().keyField(), QStringLiteral("WRONG-KEY-X"));
    QTest::keyClick(firm().keyField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !model().busy() && auth->statusIsError(); })) << "Return signed in";
    // After the firm failure the same status box now sits inside the firm form.
    EXPECT_EQ(column().statusLabel()->parentWidget()->parentWidget(), &firm());
    saveScreenshot(*view, QStringLiteral("sign-in-firm-key-error"));
}

} // namespace

namespace {

// A computer without a keyring: every call of the secret store fails as QtKeychain's does there.
class NoKeyringStore final : public SecretStore {
public:
    // Read, write and remove each complete with a Storage error and never touch any store.
    QCoro::Task<AuthResult<std::optional<QString>>> read(QString) override { co_return failure(); }
    QCoro::Task<AuthResult<AuthDone>> write(QString, QString) override { co_return failure(); }
    QCoro::Task<AuthResult<AuthDone>> remove(QString) override { co_return failure(); }

private:
    static AuthError failure() {
        return AuthError{AuthError::Kind::Storage, QStringLiteral("No keyring is available.")};
    }
};

// Without a keyring the screen does not promise to keep the sign-in: it says once, quietly, that the
// sign-in lasts until the program closes; and a restart then does ask to sign in again.
TEST_F(SignInScreenTest, WithoutAKeyringTheScreenSaysTheSignInLastsUntilTheProgramCloses) {
    // With a keyring: the promise, and no notice.
    model().switchMode(Mode::SignIn);
    // With the fixture's own store, the Sign in subtitle promises to stay signed in and the
    // keyring notice is hidden.
    QCoreApplication::processEvents();
    EXPECT_EQ(column().subtitleLabel()->text(), QStringLiteral("You'll stay signed in on this computer."));
    EXPECT_FALSE(column().keyringLabel()->isVisibleTo(view.get()));

    // The fixture's view is dropped. A service and controller are then built over the failing
    // store, and restartedService makes a fresh service later to act as a restart of the program.
    view.reset();
    const auto noKeyring = std::make_shared<NoKeyringStore>();
    auto restartedService = [&] {
        return std::make_unique<HttpAuthService>(authConfig(), noKeyring);
    };
    auto service = restartedService();
    auto account = std::make_unique<AuthController>(*service, noKeyring, baseUrl(), settings.get());
    ASSERT_TRUE(waitUntil([&] { return account->state() == AuthController::State::signedOut; }));
    EXPECT_FALSE(account->keepsSignInAfterExit());
    SignInView screen(account.get());
    screen.resize(1000, 700);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // In every mode the notice shows with its exact text, and no subtitle says 'stay signed in'.
    for (const Mode mode : {Mode::Register, Mode::SignIn, Mode::Phone, Mode::Firm}) {
        screen.model()->switchMode(mode);
        QCoreApplication::processEvents();
        SignInFormColumn& form = *screen.formColumn();
        EXPECT_TRUE(form.keyringLabel()->isVisibleTo(&screen)) << int(mode);
        EXPECT_EQ(form.keyringLabel()->text(), SignInModel::kNoKeyringNotice);
        EXPECT_FALSE(form.subtitleLabel()->text().contains(QStringLiteral("stay signed in")))
            << int(mode) << ": nothing contradicts it";
        if (mode == Mode::SignIn)
            AppFixture::savePng(screen, QStringLiteral("sign-in-without-keyring"));
    }

    // The sign-in works, for this run of the program only.
    createVerifiedAccount(QStringLiteral("nokeyring@example.in"), QStringLiteral("secret1"));
    // Signing in succeeds even though the store cannot write. After the controller and service are
    // rebuilt, the first settled state must be signed out, as nothing was kept.
    await(account->signIn(QStringLiteral("nokeyring@example.in"), QStringLiteral("secret1")));
    ASSERT_TRUE(waitUntil([&] { return account->state() == AuthController::State::signedIn; }));
    account.reset();
    service = restartedService();
    account = std::make_unique<AuthController>(*service, noKeyring, baseUrl(), settings.get());
    // Waits only until the state leaves unknown, so a sign-in restored after the rebuild would
    // show here as signed in and fail the check below.
    ASSERT_TRUE(waitUntil([&] { return account->state() != AuthController::State::unknown; }));
    EXPECT_EQ(account->state(), AuthController::State::signedOut);
    account.reset();
}

} // namespace
