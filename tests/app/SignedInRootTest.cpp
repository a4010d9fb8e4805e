#include "SignedInRoot.h"

#include "AppFixture.h"
#include "RootView.h"
#include "SignInFormColumn.h"
#include "SignInView.h"
#include "account/DeleteAccountView.h"
#include "appearance/AppearanceSetting.h"
#include "appearance/WindowAppearance.h"
#include "identity/FirmKeys.h"
#include "library/ReaderModel.h"
#include "shell/AccountRow.h"
#include "shell/ProjectsSidebar.h"
#include "shell/ReaderShell.h"
#include "widgets/FlatButton.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SignedInRootTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ReaderModel::Environment environment;
        environment.documentsDirectory = documents.path();
        environment.settings = std::make_shared<Settings>(settingsDir.filePath(QStringLiteral("library.ini")),
                                                          QSettings::IniFormat);
        environment.clock = std::make_shared<ManualClock>();
        environment.libraryWriter = libraryWriter;
        model = std::make_unique<ReaderModel>(environment);
        model->configureBackend(baseUrl(), auth->tokenProvider());
        ASSERT_TRUE(waitForKnownState());
    }
    void TearDown() override {
        window.reset();
        model.reset();
        AppFixture::TearDown();
    }

    QString documentPath(const QString& name) const { return QDir(documents.path()).filePath(name); }
    static void touch(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

    QTemporaryDir documents;
    std::shared_ptr<SerialWorker> libraryWriter = std::make_shared<SerialWorker>();
    std::unique_ptr<ReaderModel> model;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(SignedInRootTest, AccountLabelTakesTheFirstPresentField) {
    // The email account signs in with no display name and no number.
    createVerifiedAccount(QStringLiteral("label@example.in"), QStringLiteral("secret1"));
    ASSERT_TRUE(signIn(QStringLiteral("label@example.in"), QStringLiteral("secret1")));
    EXPECT_EQ(SignedInRoot::accountLabel(*auth), QStringLiteral("label@example.in"));
    ShellAccount arguments = SignedInRoot::shellAccount(auth.get());
    EXPECT_EQ(arguments.accountLabel, QStringLiteral("label@example.in"));
    EXPECT_FALSE(arguments.emailVerificationPending);
    EXPECT_TRUE(await(arguments.onCheckVerification()));

    auth->signOut();
    EXPECT_EQ(SignedInRoot::accountLabel(*auth), QStringLiteral("Signed in")) << "no field present";
    EXPECT_FALSE(await(SignedInRoot::shellAccount(auth.get()).onCheckVerification())) << "nobody signed in";

    // An account known only by its number shows it the way people read it.
    const QString key = standin::identity::FirmKeys(server().context())
                            .create(QStringLiteral("+919876543210"), QStringLiteral("CHAMBERS-KEY-02"));
    await(auth->signInWithFirmKey(QStringLiteral("+919876543210"), key));
    ASSERT_TRUE(waitUntil([&] { return auth->state() == AuthController::State::signedIn; }));
    EXPECT_EQ(SignedInRoot::accountLabel(*auth), QStringLiteral("+91 98765 43210"));
}

TEST_F(SignedInRootTest, ResendReturnsBeforeTheMailIsRequested) {
    createVerifiedAccount(QStringLiteral("resend@example.in"), QStringLiteral("secret1"));
    ASSERT_TRUE(signIn(QStringLiteral("resend@example.in"), QStringLiteral("secret1")));
    server().clearRequests();
    SignedInRoot::shellAccount(auth.get()).onResendVerification();
    EXPECT_FALSE(auth->statusMessage().has_value()) << "the action returns at once";
    ASSERT_TRUE(waitUntil([&] { return auth->statusMessage().has_value(); }));
}

TEST_F(SignedInRootTest, DeletingTheAccountErasesItsLocalFilesThenSignsOut) {
    const QString uid = createVerifiedAccount(QStringLiteral("gone@example.in"), QStringLiteral("secret1"));
    ASSERT_TRUE(signIn(QStringLiteral("gone@example.in"), QStringLiteral("secret1")));
    AppearanceSetting appearance(settings.get());
    window = std::make_unique<QMainWindow>();
    auto* root = new RootView(auth.get(), model.get(), &appearance, nullptr, std::make_shared<ManualClock>());
    window->setCentralWidget(root);
    window->resize(1000, 700);
    window->show();
    ASSERT_EQ(root->content(), RootView::Content::SignedIn);
    ASSERT_EQ(model->accountKey(), uid);

    settings->setValue(QLatin1String(AuthController::kSignedInPhoneKey), QStringLiteral("+919800000001"));
    const LibraryProject project = model->createProject(QStringLiteral("Rao v. Rao"));
    model->save();
    const QString canonical = project.id.toString(QUuid::WithoutBraces).toUpper();
    touch(documentPath(QStringLiteral("tavrin-ws-%1-%2.json").arg(uid, canonical)));
    touch(documentPath(QStringLiteral("tavrin-chat-%1-%2.json").arg(uid, canonical)));
    touch(documentPath(QStringLiteral("tavrin-chat-other-%1.json").arg(canonical)));
    touch(documentPath(QStringLiteral("tavrin-library-other.json")));
    touch(documentPath(QStringLiteral("tavrin-ws-other-%1.json").arg(canonical)));
    libraryWriter->wait();
    ASSERT_TRUE(model->libraryFilePath() && QFile::exists(*model->libraryFilePath()));
    const QString libraryFile = *model->libraryFilePath();

    ReaderShell* shell = root->signedInRoot()->shell();
    shell->sidebar()->accountRow()->deleteAccountAction()->trigger();
    DeleteAccountView* sheet = shell->deleteAccountSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !sheet->controller()->loading(); }));
    ASSERT_TRUE(sheet->controller()->summary().has_value());
    AppFixture::savePng(*sheet, QStringLiteral("signed-in-delete-sheet"));
    EXPECT_EQ(sheet->controller()->summary()->projects, 0) << "the project never reached the backend";
    QTest::keyClicks(sheet->confirmationField(), QStringLiteral("delete"));
    ASSERT_TRUE(sheet->deleteButton()->isEnabled());
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return root->content() == RootView::Content::SignIn; }))
        << sheet->shownError().toStdString();
    EXPECT_EQ(auth->state(), AuthController::State::signedOut);
    EXPECT_TRUE(model->projects().isEmpty());
    libraryWriter->wait();
    EXPECT_FALSE(QFile::exists(libraryFile)) << "not brought back by a save still on its way";
    EXPECT_FALSE(QFile::exists(documentPath(QStringLiteral("tavrin-ws-%1-%2.json").arg(uid, canonical))));
    EXPECT_FALSE(QFile::exists(documentPath(QStringLiteral("tavrin-chat-%1-%2.json").arg(uid, canonical))));
    EXPECT_TRUE(QFile::exists(documentPath(QStringLiteral("tavrin-chat-other-%1.json").arg(canonical))));
    EXPECT_TRUE(QFile::exists(documentPath(QStringLiteral("tavrin-library-other.json"))));
    EXPECT_TRUE(QFile::exists(documentPath(QStringLiteral("tavrin-ws-other-%1.json").arg(canonical))));
    EXPECT_FALSE(settings->contains(QLatin1String(AuthController::kSignedInPhoneKey)))
        << "the deleted account's number is not shown at the next start";
    // The sign-in screen says that the deletion is done, quietly, not as an error.
    SignInFormColumn* form = root->signInView()->formColumn();
    EXPECT_EQ(form->statusLabel()->text(), AuthController::kAccountDeletedMessage);
    EXPECT_TRUE(form->statusLabel()->isVisibleTo(root));
    EXPECT_FALSE(auth->statusIsError());
    AppFixture::savePng(*window, QStringLiteral("signed-out-after-deletion"));

    // The backend no longer knows the account.
    await(auth->signIn(QStringLiteral("gone@example.in"), QStringLiteral("secret1")));
    EXPECT_EQ(auth->state(), AuthController::State::signedOut);
}

// The backend refuses an email account whose address is not verified (it gets no token), so
// the sheet says so at once instead of answering a confirmed deletion with "Sign in required.".
TEST_F(SignedInRootTest, AnUnverifiedEmailAccountIsToldToVerifyBeforeDeleting) {
    await(auth->registerAccount(QString(), QStringLiteral("new@example.in"), QStringLiteral("secret12")));
    ASSERT_EQ(auth->state(), AuthController::State::signedIn);
    ASSERT_TRUE(auth->needsEmailVerification());
    AppearanceSetting appearance(settings.get());
    window = std::make_unique<QMainWindow>();
    auto* root = new RootView(auth.get(), model.get(), &appearance, nullptr, std::make_shared<ManualClock>());
    window->setCentralWidget(root);
    window->resize(1000, 700);
    window->show();
    ASSERT_EQ(root->content(), RootView::Content::SignedIn);

    ReaderShell* shell = root->signedInRoot()->shell();
    shell->sidebar()->accountRow()->deleteAccountAction()->trigger();
    DeleteAccountView* sheet = shell->deleteAccountSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->confirmationField(), QStringLiteral("DELETE"));
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    EXPECT_EQ(sheet->shownError(), DeleteAccountController::kVerifyFirst);
    await(sheet->controller()->deleteAccount());
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE"), QStringLiteral("/api/reader/account")), 0);
    AppFixture::savePng(*sheet, QStringLiteral("delete-sheet-verify-first"));
}

} // namespace
