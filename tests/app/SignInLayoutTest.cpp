/*
 * Checks the sign-in screen's geometry and looks. It covers the form column's width rule, the
 * split into a brand column and a form above the compact width, and the form alone below it. It
 * also checks where the status line and the form's scroll bar appear, the field heights and
 * captions, and the contrast of the form's texts in the light and dark looks. The fixture shows a
 * SignInView over the fixture's auth controller and waits until the view is exposed. Many steps
 * save PNGs through AppFixture::savePng, so each state can be looked at as an image.
 */
#include "AppFixture.h"
#include "BrandAssets.h"
#include "ClippedTexts.h"
#include "EmailSignInForm.h"
#include "FaultRule.h"
#include "FirmKeyForm.h"
#include "PhoneCodeForm.h"
#include "Screenshots.h"
#include "SignInBrandColumn.h"
#include "SignInFieldRow.h"
#include "SignInFormColumn.h"
#include "SignInView.h"
#include "appearance/WindowAppearance.h"
#include "signin/SignInModel.h"
#include "widgets/ClickableLabel.h"
#include "widgets/FlatButton.h"

#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Mode = SignInModel::Mode;

// SignInView::formWidth takes 40% of the window, held between 330 and 430. For example, 900 gives
// 360, and 700 gives 280, which is raised to 330. 825 gives exactly 330, 1075 gives exactly 430,
// and 1600 gives 640, which is cut to 430. The 826 case gives 330.4 and must still land on 330.
TEST(SignInLayout, FormWidthIsFortyPercentClamped) {
    const struct {
        int window;
        int form;
    } cases[] = {{900, 360}, {700, 330}, {825, 330}, {826, 330}, {1000, 400}, {1075, 430}, {1600, 430}};
    for (const auto& c : cases)
        EXPECT_EQ(SignInView::formWidth(c.window), c.form) << c.window;
}

// Each test runs only after waitForKnownState succeeds. TearDown puts the light look back, so a
// test that switched to dark does not leave it for the next test.
class SignInLayoutTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(waitForKnownState());
    }
    void TearDown() override {
        WindowAppearance::apply(AppearanceMode::Light, nullptr);
        AppFixture::TearDown();
    }

    // Builds a shown view of the given size. A compact override of nullopt leaves compactness to
    // the window width, while true or false forces it. A failed exposure check is recorded, but
    // the view is still returned.
    std::unique_ptr<SignInView> showView(QSize size, std::optional<bool> compact = std::nullopt) {
        auto view = std::make_unique<SignInView>(auth.get());
        view->setCompactOverride(compact);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
};

// At 900 wide the form takes 360 by the 40% rule and the brand column takes the other 540. The
// compact logo exists only in the compact layout, so it is null here.
TEST_F(SignInLayoutTest, TheSmallestWindowSplitsIntoBrandAndForm) {
    auto view = showView({900, 620});
    EXPECT_FALSE(view->isCompact());
    ASSERT_NE(view->brandColumn(), nullptr);
    EXPECT_EQ(view->brandColumn()->width(), 540);
    EXPECT_EQ(view->formScrollArea()->width(), 360);
    EXPECT_EQ(view->formColumn()->compactLogo(), nullptr);
    AppFixture::savePng(*view, QStringLiteral("signin-wide-register"));
    // Every form fits the smallest window without cutting a text.
    for (const Mode mode : {Mode::Register, Mode::SignIn, Mode::Phone, Mode::Firm}) {
        // processEvents lets the form relayout for the new mode before clippedtexts::find scans
        // the view for cut texts.
        view->model()->switchMode(mode);
        QCoreApplication::processEvents();
        const QStringList clipped = clippedtexts::find(*view);
        EXPECT_TRUE(clipped.isEmpty())
            << int(mode) << ":\n  " << clipped.join(QStringLiteral("\n  ")).toStdString();
    }
}

// What the form side looks like when a sign-in screen first paints: the bar beside the form shows
// only when the form does not fit, and the form fills the width beside it.
class FormAtFirstPaint : public QObject {
public:
    // These fields record only the first paint of a visible form column. Once painted is true,
    // later paints are ignored, so the values describe the screen before anything has settled.
    bool painted = false;
    bool barShown = false;
    int formWidth = 0;
    int viewportWidth = 0;

protected:
    // The filter is installed on the application, so it sees paints of every widget. The form
    // column sits inside the scroll area's viewport, which is why it takes two parentWidget steps
    // to reach the QScrollArea. A column not yet inside a scroll area, or a hidden one, is skipped
    // without marking the paint. Returning false never swallows the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted)
            if (auto* column = qobject_cast<SignInFormColumn*>(watched)) {
                auto* scroll = qobject_cast<QScrollArea*>(column->parentWidget()->parentWidget());
                if (!scroll || !column->isVisible())
                    return false;
                painted = true;
                barShown = scroll->verticalScrollBar()->isVisible();
                formWidth = column->width();
                viewportWidth = scroll->viewport()->width();
            }
        return false;
    }
};

// The view goes into a stacked layout inside a QMainWindow that already has its size before show,
// so the first paint happens at the final size. The filter is installed before show so that paint
// cannot be missed. At 1200x800 the form fits and no bar is expected; at 900x620 it does not fit.
TEST_F(SignInLayoutTest, TheFirstPaintShowsTheFormsBarOnlyWhenTheFormDoesNotFit) {
    const struct {
        QSize window;
        bool bar;
    } cases[] = {{{1200, 800}, false}, {{900, 620}, true}};
    for (const auto& c : cases) {
        // Made inside a window that already has its size, in a stack, as the program makes it.
        QMainWindow window;
        window.resize(c.window);
        auto* root = new QWidget;
        window.setCentralWidget(root);
        auto* stack = new QStackedLayout(root);
        auto* view = new SignInView(auth.get(), root);
        stack->addWidget(view);
        stack->setCurrentWidget(view);
        FormAtFirstPaint first;
        qApp->installEventFilter(&first);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return first.painted; })) << c.window.width();
        qApp->removeEventFilter(&first);
        EXPECT_EQ(first.barShown, c.bar) << c.window.width();
        EXPECT_EQ(first.formWidth, first.viewportWidth) << c.window.width();
        // When the bar shows, the test expects it to take 7 pixels of the scroll area's width. In
        // either case the form spans the viewport exactly, so there is never sideways scrolling.
        EXPECT_EQ(first.viewportWidth, view->formScrollArea()->width() - (c.bar ? 7 : 0)) << c.window.width();
        // This is checked again after the wait loop has run events, so a bar that flickers on or
        // off after the first paint fails here.
        EXPECT_EQ(view->formScrollArea()->verticalScrollBar()->isVisible(), c.bar) << "once settled";
    }
}

// The email is set in the model before switching to compact, and the same text must be in the
// email field afterwards. In compact the brand column is gone, the logo moves into the form
// column, and the column is at most 480 wide.
TEST_F(SignInLayoutTest, CompactWidthShowsTheFormAloneAndKeepsTheTyping) {
    auto view = showView({1000, 700});
    view->model()->setEmail(QStringLiteral("kept@example.in"));
    view->setCompactOverride(true);
    EXPECT_TRUE(view->isCompact());
    EXPECT_EQ(view->brandColumn(), nullptr);
    ASSERT_NE(view->formColumn()->compactLogo(), nullptr);
    EXPECT_TRUE(view->formColumn()->compactLogo()->isVisible());
    EXPECT_LE(view->formColumn()->width(), 480);
    const QRect column = view->formColumn()->geometry();
    const int parentWidth = view->formColumn()->parentWidget()->width();
    // Centred means the left margin equals the space to the right of the column, within 2 pixels.
    // QRect::right() is inclusive, hence the minus 1.
    EXPECT_NEAR(column.left(), parentWidth - column.right() - 1, 2) << "centred";
    EXPECT_EQ(view->formColumn()->emailForm()->emailField()->text(), QStringLiteral("kept@example.in"));
    AppFixture::savePng(*view, QStringLiteral("signin-compact-register"));

    // Clearing the override at 1000 wide returns to the split layout, with a brand column again.
    view->setCompactOverride(std::nullopt);
    EXPECT_FALSE(view->isCompact());
    EXPECT_NE(view->brandColumn(), nullptr);
}

// Without an override, 640 wide is compact and 900 wide is not; the resize alone must switch the
// layout.
TEST_F(SignInLayoutTest, ANarrowWindowIsCompactByItself) {
    auto view = showView({640, 700});
    EXPECT_TRUE(view->isCompact());
    view->resize(900, 700);
    EXPECT_FALSE(view->isCompact());
    EXPECT_NE(view->brandColumn(), nullptr);
}

TEST_F(SignInLayoutTest, StatusLineAppearsOnlyWithAMessageAndUnderTheSpinner) {
    auto view = showView({1000, 720});
    SignInFormColumn* column = view->formColumn();
    EXPECT_FALSE(column->statusLabel()->isVisible());
    // The privacy label's top is noted before any message, so its move down can be measured.
    const int privacyTop = column->privacyLabel()->mapTo(column, QPoint()).y();

    auth->setStatusMessage(QStringLiteral("That address is already in use."));
    EXPECT_TRUE(column->statusLabel()->isVisible());
    EXPECT_EQ(column->statusLabel()->text(), QStringLiteral("That address is already in use."));
    // Plain text keeps a message from being read as markup.
    EXPECT_EQ(column->statusLabel()->textFormat(), Qt::PlainText);
    // Flushes pending layout requests so the geometry measured below includes the now-shown status
    // label.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect status(column->statusLabel()->mapTo(column, QPoint()), column->statusLabel()->size());
    const QRect spinner(column->busyIndicator()->mapTo(column, QPoint()), column->busyIndicator()->size());
    // The status line sits at or below the bottom edge of the busy indicator's place.
    EXPECT_GE(status.top(), spinner.bottom()) << "under the spinner's place";
    EXPECT_GE(column->privacyLabel()->mapTo(column, QPoint()).y(), status.bottom())
        << "the privacy note moves down to make room";
    EXPECT_GT(column->privacyLabel()->mapTo(column, QPoint()).y(), privacyTop);

    auth->setStatusMessage(std::nullopt);
    EXPECT_FALSE(column->statusLabel()->isVisible());
}

// Walks through each mode and stage and saves a PNG of each: the dark look, a painted hero photo
// and the compact phone form come last. Apart from the busy-stage checks it asserts little; its
// output is the images.
TEST_F(SignInLayoutTest, EveryStateRenders) {
    auto view = showView({1100, 760});
    SignInModel& model = *view->model();

    model.switchMode(Mode::SignIn);
    model.setEmail(QStringLiteral("asha@example.in"));
    model.setPassword(QStringLiteral("secret"));
    auth->setStatusMessage(QStringLiteral("The password is invalid or the account does not exist."));
    AppFixture::savePng(*view, QStringLiteral("signin-wide-signin-status"));

    model.switchMode(Mode::Phone);
    model.setPhone(QStringLiteral("+91 98765 43210"));
    AppFixture::savePng(*view, QStringLiteral("signin-wide-phone-number"));

    // The code stage, with a request running.
    const int hold = server().context().faults().add(
        standin::FaultRule::hold(QStringLiteral("POST"), QStringLiteral("/api/phone/send-otp")));
    model.requestCode();
    ASSERT_TRUE(model.busy());
    // Forced on so the code stage shows while the request is still held.
    auth->setAwaitingCode(true);
    EXPECT_TRUE(view->formColumn()->busyIndicator()->isVisible());
    EXPECT_FALSE(view->formColumn()->phoneForm()->phoneField()->isEnabled());
    AppFixture::savePng(*view, QStringLiteral("signin-wide-phone-code-busy"));
    server().context().faults().release(hold);
    ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
    AppFixture::savePng(*view, QStringLiteral("signin-wide-phone-code"));

    model.switchMode(Mode::Firm);
    AppFixture::savePng(*view, QStringLiteral("signin-wide-firm"));

    model.switchMode(Mode::Register);
    // The light look is restored at once, so the following pictures are drawn in light.
    WindowAppearance::apply(AppearanceMode::Dark, nullptr);
    AppFixture::savePng(*view, QStringLiteral("signin-wide-register-dark"));
    WindowAppearance::apply(AppearanceMode::Light, nullptr);

    // A 1400x1600 hero photo painted by BrandAssets is set for one picture and then removed, so
    // later steps and tests draw without it.
    BrandAssets::setHeroPhoto(BrandAssets::paintedHero({1400, 1600}));
    view->update();
    AppFixture::savePng(*view, QStringLiteral("signin-wide-register-hero"));
    BrandAssets::setHeroPhoto(std::nullopt);

    // Compact is forced and the view made tall and narrow for the compact phone form.
    view->setCompactOverride(true);
    view->resize(600, 900);
    model.switchMode(Mode::Phone);
    AppFixture::savePng(*view, QStringLiteral("signin-compact-phone"));
}

// The three email fields must be 42 high and the submit button 44. The placeholders are compared
// exactly: the phone field's ends in an ellipsis character, and the code field's is six bullet
// characters.
TEST_F(SignInLayoutTest, FieldsAreFortyTwoHighAndCaptionsVerbatim) {
    auto view = showView({1000, 760});
    EmailSignInForm* form = view->formColumn()->emailForm();
    for (QLineEdit* field :
         {static_cast<QLineEdit*>(form->fullNameField()), static_cast<QLineEdit*>(form->emailField()),
          static_cast<QLineEdit*>(form->passwordField())})
        EXPECT_EQ(field->height(), 42);
    EXPECT_EQ(form->submitButton()->height(), 44);
    EXPECT_EQ(form->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->emailField()->placeholderText(), QStringLiteral("Email address"));
    view->model()->switchMode(Mode::Phone);
    EXPECT_EQ(view->formColumn()->phoneForm()->phoneField()->placeholderText(), QStringLiteral("+91\u2026"));
    EXPECT_EQ(view->formColumn()->phoneForm()->codeField()->placeholderText(), QString(6, QChar(0x2022)));
    // A caption holding %1, & and <b> must come back unchanged and as plain text, so nothing in it
    // is substituted or read as markup. The label is made without a parent, hence the delete.
    QLabel* caption = SignInFieldRow::makeCaption(QStringLiteral("%1 & <b>"));
    EXPECT_EQ(caption->text(), QStringLiteral("%1 & <b>"));
    EXPECT_EQ(caption->textFormat(), Qt::PlainText);
    delete caption;
}

// The form's texts read at 4.5:1 on their grounds in both looks: in the dark look the captions were
// dark grey on the dark form, the notes faint and the mobile-number button stayed near-white.
TEST_F(SignInLayoutTest, TheFormsTextsReadInBothLooks) {
    for (const AppearanceMode mode : {AppearanceMode::Light, AppearanceMode::Dark}) {
        const char* name = mode == AppearanceMode::Dark ? "dark" : "light";
        // The look is applied before the view is made, so the view is built in that look.
        WindowAppearance::apply(mode, nullptr);
        auto view = showView({1000, 900});
        SignInFormColumn& column = *view->formColumn();
        EmailSignInForm& form = *column.emailForm();
        view->model()->switchMode(Mode::SignIn);
        QCoreApplication::processEvents();
        AppFixture::savePng(*view, QStringLiteral("signin-look-") + QLatin1String(name));

        // Five named widgets plus the Email and Password captions, found by their exact text, give
        // seven. A renamed caption would drop out and fail the count check below.
        QList<QPair<QString, const QWidget*>> texts = {
            {QStringLiteral("header"), column.headerLabel()},
            {QStringLiteral("privacy"), column.privacyLabel()},
            {QStringLiteral("forgot"), form.forgotButton()},
            {QStringLiteral("mode link"), form.modeLink()},
            {QStringLiteral("mobile button"), form.mobileButton()},
        };
        for (auto* caption : form.findChildren<QLabel*>())
            if (caption->text() == QStringLiteral("Email") || caption->text() == QStringLiteral("Password"))
                texts.append({QStringLiteral("caption ") + caption->text(), caption});
        ASSERT_EQ(texts.size(), 7) << name << ": both captions are found";
        for (const auto& [what, widget] : texts) {
            ASSERT_TRUE(widget && widget->isVisible()) << name << " " << what.toStdString();
            // drawnContrast measures the drawn view; every text needs at least 4.5 to 1 against
            // what is drawn behind it.
            const DrawnContrast drawn = drawnContrast(*view, *widget);
            EXPECT_GE(drawn.ratio, 4.5) << name << " " << what.toStdString() << ": " << drawn;
        }
        // The button's own ground goes with the look.
        const DrawnContrast mobile = drawnContrast(*view, *form.mobileButton());
        // The mobile button's fill must be dark, with lightness below 128, exactly when the look
        // is dark.
        EXPECT_EQ(mobile.background.lightness() < 128, mode == AppearanceMode::Dark)
            << name << " mobile button's fill " << mobile.background.name().toStdString();

        // The password hint shows only in Register mode, so it is checked after switching back.
        view->model()->switchMode(Mode::Register);
        QCoreApplication::processEvents();
        const DrawnContrast hint = drawnContrast(*view, *form.passwordHint());
        EXPECT_GE(hint.ratio, 4.5) << name << " password hint: " << hint;
    }
}

} // namespace
