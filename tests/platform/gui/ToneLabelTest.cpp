#include "widgets/ToneLabel.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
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

// A rich-text label without interaction measures and draws its text from a document of its own: its
// sizes and pixels must be those of a QLabel set up the same way, also after its text or font changed
// once it had been measured.
TEST(ToneLabel, RichTextMeasuresAndDrawsAsAQLabelDoes) {
    const QString link = QStringLiteral("Already have an account? <b style=\"color:#1b5fd9\">Sign in</b>");
    const struct {
        const char* name;
        std::function<void(ToneLabel&)> setUp;
    } cases[] = {
        {"paragraph with line spacing",
         [](ToneLabel& l) {
             l.setFont(QFont(l.font().family(), 9));
             l.setWordWrap(true);
             l.setText(kParagraph);
             l.setLineSpacing(2);
         }},
        {"one line in two weights, unwrapped",
         [&](ToneLabel& l) {
             l.setTextFormat(Qt::RichText);
             l.setText(link);
         }},
        {"centred, with margin and contents margins",
         [](ToneLabel& l) {
             l.setTextFormat(Qt::RichText);
             l.setWordWrap(true);
             l.setText(QStringLiteral("<p>") + kParagraph + QStringLiteral("</p>"));
             l.setAlignment(Qt::AlignCenter);
             l.setMargin(6);
             l.setContentsMargins(10, 4, 12, 3);
         }},
        {"two blocks at the bottom",
         [](ToneLabel& l) {
             l.setTextFormat(Qt::RichText);
             l.setWordWrap(true);
             l.setText(QStringLiteral("<h3>Heading</h3><p>") + kParagraph + QStringLiteral("<br>and on</p>"));
             l.setAlignment(Qt::AlignRight | Qt::AlignBottom);
         }},
        {"fractional line height, centred",
         [](ToneLabel& l) {
             l.setTextFormat(Qt::RichText);
             l.setWordWrap(true);
             l.setText(QStringLiteral("<p style=\"margin:0; line-height:15.3px;\">") + kParagraph +
                       QStringLiteral("</p>"));
         }},
        {"top-aligned, larger font set after the text",
         [](ToneLabel& l) {
             l.setTextFormat(Qt::RichText);
             l.setWordWrap(true);
             l.setText(kParagraph);
             l.setAlignment(Qt::AlignLeft | Qt::AlignTop);
             QFont font = l.font();
             font.setPointSizeF(13.5);
             l.setFont(font);
         }},
    };
    for (const auto& c : cases) {
        ToneLabel label(QString(), ToneLabel::Tone::Secondary);
        // Measured once with other text first: nothing of that may stay.
        label.setTextFormat(Qt::RichText);
        label.setText(QStringLiteral("<p>x</p>"));
        ASSERT_GT(label.sizeHint().width(), 0);
        ASSERT_GT(label.heightForWidth(200), 0);
        c.setUp(label);

        QLabel reference;
        reference.setTextFormat(Qt::RichText);
        reference.setText(label.text());
        reference.setFont(label.font());
        reference.setWordWrap(label.wordWrap());
        reference.setAlignment(label.alignment());
        reference.setMargin(label.margin());
        reference.setContentsMargins(label.contentsMargins());
        reference.setPalette(label.palette());

        EXPECT_EQ(label.sizeHint(), reference.sizeHint()) << c.name;
        EXPECT_EQ(label.minimumSizeHint(), reference.minimumSizeHint()) << c.name;
        for (const int width : {0, 1, 40, 112, 241, 333, 350, 600, 2000})
            EXPECT_EQ(label.heightForWidth(width), reference.heightForWidth(width))
                << c.name << " at " << width;

        // Fitted, with room to spare (the text is placed by the vertical alignment), and cut short.
        const QSize sizes[] = {
            {350, reference.heightForWidth(350)}, {240, reference.heightForWidth(240) + 37}, {120, 14}};
        for (const QSize& size : sizes) {
            auto drawn = [&size](QWidget& widget) {
                widget.resize(size);
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                widget.render(&image);
                return image;
            };
            EXPECT_TRUE(drawn(label) == drawn(reference))
                << c.name << " at " << size.width() << "x" << size.height();
        }
    }
}

} // namespace
