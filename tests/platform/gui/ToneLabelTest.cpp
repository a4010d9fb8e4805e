#include "widgets/ToneLabel.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kParagraph = QStringLiteral(
    "Files stay on this computer. Nothing is sent anywhere unless you ask for it, and what you ask is "
    "answered only for the project you have open.");

void wrapped(ToneLabel& label) {
    label.setWordWrap(true);
    label.setText(kParagraph);
}

// A label keeps the heights it measured; whatever changes how its text wraps, it measures again, and
// answers what a label made with the new settings answers.
TEST(ToneLabel, AHeightKeptForAWidthFollowsEveryChangeOfTheText) {
    const struct {
        const char* name;
        std::function<void(ToneLabel&)> change;
    } cases[] = {
        {"longer text",
         [](ToneLabel& l) {
             l.setText(kParagraph + QLatin1Char(' ') + kParagraph);
         }},
        {"larger font",
         [](ToneLabel& l) {
             QFont font = l.font();
             font.setPointSizeF(font.pointSizeF() * 1.6);
             l.setFont(font);
         }},
        {"no wrapping",
         [](ToneLabel& l) {
             l.setWordWrap(false);
         }},
        {"margin",
         [](ToneLabel& l) {
             l.setMargin(14);
         }},
        {"indent",
         [](ToneLabel& l) {
             l.setIndent(40);
         }},
        {"contents margins",
         [](ToneLabel& l) {
             l.setContentsMargins(30, 5, 30, 5);
         }},
        {"line spacing",
         [](ToneLabel& l) {
             l.setLineSpacing(6);
         }},
        {"rich text",
         [](ToneLabel& l) {
             l.setTextFormat(Qt::RichText);
             l.setText(QStringLiteral("<h1>") + kParagraph + QStringLiteral("</h1>"));
         }},
        {"frame",
         [](ToneLabel& l) {
             l.setFrameStyle(QFrame::Box);
             l.setLineWidth(9);
         }},
    };
    for (const auto& c : cases) {
        ToneLabel label;
        wrapped(label);
        const int before = label.heightForWidth(220);
        ASSERT_GT(before, 0) << c.name;
        EXPECT_EQ(label.heightForWidth(220), before) << c.name;
        c.change(label);

        ToneLabel fresh;
        wrapped(fresh);
        c.change(fresh);
        const int expected = fresh.heightForWidth(220);
        EXPECT_NE(expected, before) << c.name << ": the change must matter for the check to mean anything";
        EXPECT_EQ(label.heightForWidth(220), expected) << c.name;
    }
}

TEST(ToneLabel, HeightsAreKeptPerWidth) {
    ToneLabel label;
    wrapped(label);
    ToneLabel fresh;
    wrapped(fresh);
    // More widths than are kept, asked twice over, each answered as by a label asked once.
    for (int round = 0; round < 2; ++round)
        for (const int width : {120, 180, 240, 300, 360, 420, 180, 120})
            EXPECT_EQ(label.heightForWidth(width), fresh.QLabel::heightForWidth(width)) << width;
}

} // namespace
