#include "widgets/SteadyScrollBar.h"

#include "Screenshots.h"

#include <QDebug>
#include <QEvent>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Each step changes the bar as a list's edits and scrolling do. The window must then show what a
// paint of the whole bar shows; a change that leaves the thumb where it was must not paint at all.
TEST(SteadyScrollBar, RepaintsWhenTheThumbOrItsEndsChangeAndOnlyThen) {
    SteadyScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100'000);
    bar.setPageStep(600);
    bar.setValue(50'000);
    bar.resize(16, 400);
    bar.show();
    for (int i = 0; i < 3; ++i)
        onScreen(bar);
    PaintCounter counter;
    bar.installEventFilter(&counter);

    struct Step {
        const char* name;
        std::function<void()> change;
        // Whether it must repaint; none: either, as long as the window is right.
        std::optional<bool> repaints;
    };
    const Step steps[] = {
        {"the list grows by a row far from the screen", [&] { bar.setMaximum(100'020); }, false},
        {"the list shrinks by a row", [&] { bar.setMaximum(99'990); }, false},
        {"the value moves by less than a point", [&] { bar.setValue(50'010); }, false},
        {"scrolled: the thumb moves", [&] { bar.setValue(80'000); }, true},
        {"the list halves: the thumb goes to the end", [&] { bar.setMaximum(50'000); }, true},
        {"the list grows a little: the thumb leaves the end", [&] { bar.setMaximum(50'010); }, std::nullopt},
        {"a taller view: the thumb grows", [&] { bar.setPageStep(40'000); }, true},
        {"nothing to scroll", [&] { bar.setRange(0, 0); }, true},
        {"a long list again", [&] { bar.setRange(0, 100'000); }, true},
        {"scrolled near the end", [&] { bar.setValue(90'000); }, true},
        {"disabled", [&] { bar.setEnabled(false); }, true},
        {"the list grows while disabled", [&] { bar.setMaximum(100'020); }, false},
        {"enabled, scrolled",
         [&] {
             bar.setEnabled(true);
             bar.setValue(30'000);
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        counter.paints = 0;
        step.change();
        const QImage shown = onScreen(bar);
        const int paints = counter.paints;
        const QImage fresh = paintedAfresh(bar); // a paint too
        EXPECT_EQ(shown, fresh) << "stale area " << qPrintable(QDebug::toString(differingArea(shown, fresh)));
        if (step.repaints)
            EXPECT_EQ(paints > 0, *step.repaints) << paints << " paints";
    }
}

} // namespace
