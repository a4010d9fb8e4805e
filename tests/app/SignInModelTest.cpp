/*
 * Tests SignInModel on its own, built with a null argument and without a view or a server. It
 * covers when each submit action is allowed, what a fresh model holds, each mode's header and
 * subtitle, when changed fires, and what invalid submissions and Forgot do. Lengths are counted in
 * characters a person sees. Strings made of multi-unit characters are therefore used where a count
 * of UTF-16 units would give a different answer.
 */
#include "signin/SignInModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Mode = SignInModel::Mode;

// Seven and eight characters a person sees, longer in UTF-16: e + combining acute, and a thumbs-up
// with a skin-tone modifier.
const QString kAccentedE = QStringLiteral("e\u0301");
// Each of the two strings is one visible character. The accented e is two UTF-16 units. The
// thumbs-up with its skin tone is two code points outside the basic plane, which makes four UTF-16
// units.
const QString kThumb = QStringLiteral("\U0001F44D\U0001F3FD");

// Sign in needs six characters, Register needs eight, and the email only needs an '@', so ' @ '
// passes. Five thumbs are 20 UTF-16 units yet fail Sign in. Seven accented e's are 14 units yet
// fail Register. Neither length is therefore counted in units.
TEST(SignInModelRules, EmailButtonNeedsAnAtAndAPasswordOfTheModesLength) {
    const struct {
        Mode mode;
        QString email;
        QString password;
        bool enabled;
    } cases[] = {
        {Mode::SignIn, QStringLiteral("a@b.in"), QStringLiteral("123456"), true},
        {Mode::SignIn, QStringLiteral("ab.in"), QStringLiteral("123456"), false},
        {Mode::SignIn, QString(), QString(), false},
        {Mode::SignIn, QStringLiteral("a@b.in"), QStringLiteral("12345"), false},
        {Mode::SignIn, QStringLiteral(" @ "), QStringLiteral("123456"), true},
        {Mode::SignIn, QStringLiteral("a@b.in"), kThumb.repeated(6), true},
        {Mode::SignIn, QStringLiteral("a@b.in"), kThumb.repeated(5), false},
        {Mode::Register, QStringLiteral("a@b.in"), QStringLiteral("1234567"), false},
        {Mode::Register, QStringLiteral("a@b.in"), QStringLiteral("12345678"), true},
        {Mode::Register, QStringLiteral("a@b.in"), kAccentedE.repeated(7), false},
        {Mode::Register, QStringLiteral("a@b.in"), kAccentedE.repeated(8), true},
        {Mode::Register, QStringLiteral("ab.in"), QStringLiteral("12345678"), false},
    };
    for (const auto& c : cases) {
        SignInModel model(nullptr);
        model.switchMode(c.mode);
        model.setEmail(c.email);
        model.setPassword(c.password);
        EXPECT_EQ(model.canSubmitEmail(), c.enabled)
            << int(c.mode) << " '" << c.email.toStdString() << "' '" << c.password.toStdString() << "'";
    }
}

// The number needs eight characters in all, prefix included. '+911234' is seven and fails;
// '+9112345' and '+91 1234' are eight and pass. '+91' with four thumbs is 19 UTF-16 units but only
// seven visible characters, so it fails.
TEST(SignInModelRules, PhoneCodeAndKeyLengthsCountWhatAPersonSees) {
    const struct {
        QString phone;
        bool send;
    } phones[] = {
        {QStringLiteral("+91"), false},
        {QStringLiteral("+911234"), false},
        {QStringLiteral("+9112345"), true},
        {QStringLiteral("+91 1234"), true}, // spaces count
        {QStringLiteral("+91") + kThumb.repeated(4), false},
        {QStringLiteral("+91") + kThumb.repeated(5), true},
    };
    for (const auto& c : phones) {
        SignInModel model(nullptr);
        model.setPhone(c.phone);
        EXPECT_EQ(model.canSendCode(), c.send) << c.phone.toStdString();
    }

    // A code needs at least six characters. Seven is still accepted, so extra characters do not
    // block verification.
    const struct {
        QString code;
        bool verify;
    } codes[] = {{QString(), false},
                 {QStringLiteral("12345"), false},
                 {QStringLiteral("123456"), true},
                 {QStringLiteral("1234567"), true}};
    for (const auto& c : codes) {
        SignInModel model(nullptr);
        model.setCode(c.code);
        EXPECT_EQ(model.canVerifyCode(), c.verify) << c.code.toStdString();
    }

    // Firm sign-in needs a ten-character key and an eight-character number. Nine accented e's are
    // 18 UTF-16 units but nine characters, so they fail.
    const struct {
        QString phone;
        QString key;
        bool signIn;
    } keys[] = {
        {QStringLiteral("+91"), QString(), false},
        {QStringLiteral("+9198765"), QStringLiteral("123456789"), false},
        {QStringLiteral("+9198765"), QStringLiteral("1234567890"), true},
        {QStringLiteral("+919876"), QStringLiteral("1234567890"), false},
        {QStringLiteral("+9198765"), kAccentedE.repeated(9), false},
    };
    for (const auto& c : keys) {
        SignInModel model(nullptr);
        model.setPhone(c.phone);
        model.setFirmKey(c.key);
        EXPECT_EQ(model.canSignInWithFirmKey(), c.signIn)
            << c.phone.toStdString() << " " << c.key.toStdString();
    }
}

// A fresh model starts in Register with '+91' already in the phone, and Register has no subtitle.
TEST(SignInModelRules, AFreshScreenRegistersWithTheCountryCodeReady) {
    SignInModel model(nullptr);
    EXPECT_EQ(model.mode(), Mode::Register);
    EXPECT_EQ(model.phone(), QStringLiteral("+91"));
    EXPECT_EQ(model.header(), QStringLiteral("Create your account"));
    EXPECT_EQ(model.subtitle(), std::nullopt);
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.showReset());
}

TEST(SignInModelRules, HeaderAndSubtitleOfEachMode) {
    const struct {
        Mode mode;
        QString header;
        std::optional<QString> subtitle;
    } cases[] = {
        {Mode::SignIn, QStringLiteral("Sign in"), QStringLiteral("You'll stay signed in on this computer.")},
        {Mode::Register, QStringLiteral("Create your account"), std::nullopt},
        {Mode::Phone, QStringLiteral("Mobile number"),
         QStringLiteral("We\u2019ll text a one-time code to this number.")},
        {Mode::Firm, QStringLiteral("Firm sign-in"),
         QStringLiteral("Use the access key issued to your chambers.")},
    };
    for (const auto& c : cases) {
        SignInModel model(nullptr);
        model.switchMode(c.mode);
        EXPECT_EQ(model.header(), c.header);
        EXPECT_EQ(model.subtitle(), c.subtitle);
    }
    // privacyNote and versionLine are static. Only the leading 'v' of the version line is checked.
    EXPECT_EQ(SignInModel::privacyNote(),
              QStringLiteral("Files stay on this computer. AI runs only when you ask it to."));
    EXPECT_TRUE(SignInModel::versionLine().startsWith(QLatin1Char('v')));
}

// Setting the phone to its '+91' default, switching to the current mode and setting an empty email
// change nothing, so none of them may emit. The two real changes that follow emit once each.
TEST(SignInModelRules, ChangesNotifyOnlyWhenTheyChangeSomething) {
    SignInModel model(nullptr);
    QSignalSpy changed(&model, &SignInModel::changed);
    model.setPhone(QStringLiteral("+91"));
    model.switchMode(Mode::Register);
    model.setEmail(QString());
    EXPECT_EQ(changed.count(), 0);
    model.setEmail(QStringLiteral("a"));
    model.switchMode(Mode::Phone);
    EXPECT_EQ(changed.count(), 2);
}

// Neither submit starts a request: first the password is empty, then the email has no '@'. Forgot
// copies the email, spaces kept, into resetEmail, shows the reset and emits resetRequested exactly
// once.
TEST(SignInModelRules, InvalidInputIsNotSubmittedAndForgotOffersTheAddressAsTyped) {
    SignInModel model(nullptr);
    model.switchMode(Mode::SignIn);
    model.setEmail(QStringLiteral("  a@b.in "));
    model.submitEmail(); // no password: nothing starts
    EXPECT_FALSE(model.busy());
    model.setPassword(QStringLiteral("x"));
    model.setEmail(QStringLiteral("no-at"));
    model.submitEmail();
    EXPECT_FALSE(model.busy());

    model.setEmail(QStringLiteral("  a@b.in "));
    QSignalSpy reset(&model, &SignInModel::resetRequested);
    model.forgotPassword();
    EXPECT_TRUE(model.showReset());
    EXPECT_EQ(model.resetEmail(), QStringLiteral("  a@b.in "));
    EXPECT_EQ(reset.count(), 1);
}

} // namespace
