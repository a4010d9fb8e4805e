#include "widgets/DragHandle.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Presses the left button at the handle's centre, moves to each offset from it with the button held,
// releases at the last one, and records what the handle reported.
struct DragRecord {
    int pressed = 0;
    QList<QPointF> dragged;
    int released = 0;
};

DragRecord drag(DragHandle& handle, const QList<QPointF>& offsets, Qt::MouseButton button = Qt::LeftButton) {
    DragRecord record;
    QObject::connect(&handle, &DragHandle::pressed, [&] { ++record.pressed; });
    QObject::connect(&handle, &DragHandle::dragged, [&](QPointF t) { record.dragged.append(t); });
    QObject::connect(&handle, &DragHandle::released, [&] { ++record.released; });
    const QPointF start = handle.mapToGlobal(QPointF(handle.rect().center()));
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton changed, Qt::MouseButtons held) {
        QMouseEvent event(type, handle.mapFromGlobal(global), global, changed, held, Qt::NoModifier);
        QApplication::sendEvent(&handle, &event);
    };
    send(QEvent::MouseButtonPress, start, button, button);
    for (const QPointF& offset : offsets)
        send(QEvent::MouseMove, start + offset, Qt::NoButton, button);
    send(QEvent::MouseButtonRelease, start + offsets.value(offsets.size() - 1), button, Qt::NoButton);
    handle.disconnect();
    return record;
}

TEST(DragHandle, EachLookStartsADragAtItsDistanceAndReportsTheTranslationSinceThePress) {
    using Look = DragHandle::Look;
    const struct {
        const char* name;
        Look look;
        QList<QPointF> offsets;
        QList<QPointF> dragged;
    } cases[] = {
        {"grab bar: a press without movement is no drag", Look::GrabBar, {{0, 0}}, {}},
        {"grab bar: one point starts it", Look::GrabBar, {{0, 0}, {1, 0}, {-20, 7}}, {{1, 0}, {-20, 7}}},
        {"corner: inside the margin is no drag", Look::Corner, {{6, 6}, {-7, 0}}, {}},
        {"corner: past the margin, then every move counts",
         Look::Corner,
         {{6, 6}, {8, 8}, {1, 1}},
         {{8, 8}, {1, 1}}},
        {"divider: vertical movement is no drag", Look::Divider, {{0, 30}, {0, -40}}, {}},
        {"divider: only the horizontal part counts", Look::Divider, {{0, 30}, {-40, 5}}, {{-40, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DragHandle handle(c.look);
        handle.resize(40, 200);
        const DragRecord record = drag(handle, c.offsets);
        EXPECT_EQ(record.pressed, 1);
        EXPECT_EQ(record.dragged, c.dragged);
        EXPECT_EQ(record.released, c.dragged.isEmpty() ? 0 : 1) << "only a drag has an end";
    }
}

TEST(DragHandle, OnlyTheLeftButtonDrags) {
    for (auto look : {DragHandle::Look::GrabBar, DragHandle::Look::Corner, DragHandle::Look::Divider}) {
        DragHandle handle(look);
        handle.resize(40, 200);
        const DragRecord record = drag(handle, {{60, 60}}, Qt::RightButton);
        EXPECT_EQ(record.pressed, 0);
        EXPECT_TRUE(record.dragged.isEmpty());
        EXPECT_EQ(record.released, 0);
        // The next left-button drag starts from its own press.
        EXPECT_EQ(drag(handle, {{30, 0}}).dragged, QList<QPointF>{QPointF(30, 0)});
    }
}

TEST(DragHandle, TheGrabBarsHandClosesWhileHeld) {
    DragHandle bar(DragHandle::Look::GrabBar);
    EXPECT_EQ(bar.cursor().shape(), Qt::OpenHandCursor);
    const QPointF at = bar.mapToGlobal(QPointF(2, 2));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), at, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    EXPECT_EQ(bar.cursor().shape(), Qt::ClosedHandCursor);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), at, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);
    EXPECT_EQ(bar.cursor().shape(), Qt::OpenHandCursor);
}

} // namespace
