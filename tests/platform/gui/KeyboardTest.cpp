#include "keyboard/Keyboard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class KeyboardTest : public testing::Test {
protected:
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QTextEdit* notes = new QTextEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Open"), &window);
    int escapesSeenByWindow = 0;

    void SetUp() override {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(notes);
        column->addWidget(button);
        button->setFocusPolicy(Qt::StrongFocus);
        Keyboard::addDoneButton(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void focus(QWidget* widget) {
        widget->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
};

TEST_F(KeyboardTest, EscapeEndsTheEditingOfATextInputInsideTheView) {
    for (QWidget* input : {static_cast<QWidget*>(field), static_cast<QWidget*>(notes)}) {
        focus(input);
        QTest::keyClick(input, Qt::Key_Escape);
        EXPECT_FALSE(input->hasFocus()) << input->metaObject()->className();
    }
}

TEST_F(KeyboardTest, WithNoTextInputFocusedNothingChanges) {
    focus(button);
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_TRUE(button->hasFocus());
    Keyboard::dismiss();
    EXPECT_TRUE(button->hasFocus()) << "only text inputs give up the focus";
}

TEST_F(KeyboardTest, DismissEndsWhateverTextInputHoldsTheFocus) {
    focus(field);
    QTest::keyClicks(field, QStringLiteral("Section 80"));
    Keyboard::dismiss();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("Section 80")) << "nothing is undone or cleared";
}

} // namespace
