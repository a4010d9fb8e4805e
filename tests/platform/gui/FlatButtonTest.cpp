#include "widgets/FlatButton.h"

#include "Screenshots.h"
#include "design/DesignFont.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A filled button's focus ring stands out from its fill at 3:1 or more, also when the fill is the
// accent colour the ring was drawn in; measured on the drawn pixels at the button's edge, away from
// its text and its corners.
TEST(FlatButtonTest, TheFocusRingOfAFilledButtonStandsOutFromItsFill) {
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    const QColor accent = window.palette().color(QPalette::Highlight);
    auto* button = new FlatButton(QStringLiteral("Search"),
                                  FlatButton::prominent(accent, textStyleFont(TextStyle::Body), 30), &window);
    button->setFixedWidth(120);
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QRect edge(1, button->height() / 2 - 3, 10, 6);

    field->setFocus();
    const DrawnContrast unfocused = drawnContrast(window, *button, edge);
    EXPECT_LT(unfocused.ratio, 1.5) << "only the fill there: " << unfocused;
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    const DrawnContrast focused = drawnContrast(window, *button, edge);
    EXPECT_GE(focused.ratio, 3.0) << focused;
    saveScreenshot(window, QStringLiteral("flat-button-focused"));
}

} // namespace
