#include "widgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Every segment is a Tab stop of its own (Qt gives Tab only the checked button of an exclusive
// group), Space chooses the one with the focus, and exactly one stays chosen whatever is clicked.
TEST(SegmentedPickerTest, EverySegmentIsATabStopAndOneStaysChosen) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* picker = new SegmentedPicker({QStringLiteral("Summary"), QStringLiteral("Judgment")}, &window);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(picker);
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<QAbstractButton*> segments = picker->findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 2);
    QSignalSpy changed(picker, &SegmentedPicker::currentChanged);

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), segments.at(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), segments.at(1)) << "the segment not chosen is reachable by Tab";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);

    QTest::mouseClick(segments.at(1), Qt::LeftButton);
    EXPECT_EQ(picker->currentIndex(), 1) << "a click on the chosen segment keeps it";
    picker->setCurrentIndex(0);
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(changed.count(), 2) << "setCurrentIndex emits nothing";
}

} // namespace
