/*
 * Checks three display helpers: cutting text by whole user-visible characters, escaping ampersands
 * in button texts, and tooltips that show their text literally. Each test runs a table of inputs
 * through one helper and compares the output, naming the failing case.
 */
#include "text/Graphemes.h"
#include "text/MnemonicText.h"
#include "text/PlainText.h"

#include <QKeySequence>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Consonant + vowel sign: one character of two code units.
const QString kKi = QStringLiteral("\u0915\u093F");
// Family emoji: one character of several code points.
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

// The limit counts characters as a reader sees them, not code units. Twelve two-unit Hindi
// characters (24 units) stay whole under a limit of 23. A text that reaches the limit keeps limit
// minus one characters plus an ellipsis, so 23 letters become 22 and the ellipsis.
TEST(Graphemes, CutsKeepWholeCharacters) {
    const struct {
        const char* name;
        QString text;
        qsizetype limit;
        QString cut;
    } cases[] = {
        {"shorter than the limit", QStringLiteral("Bail order"), 23, QStringLiteral("Bail order")},
        {"one below the limit", QString(22, u'a'), 23, QString(22, u'a')},
        {"at the limit", QString(23, u'a'), 23, QString(22, u'a') + QStringLiteral("\u2026")},
        {"twelve Hindi characters", kKi.repeated(12), 23, kKi.repeated(12)},
        {"Hindi at the limit", kKi.repeated(23), 23, kKi.repeated(22) + QStringLiteral("\u2026")},
        {"emoji", kFamily.repeated(4), 3, kFamily.repeated(2) + QStringLiteral("\u2026")},
        {"accent written as two code points", QStringLiteral("e\u0301").repeated(5), 5,
         QStringLiteral("e\u0301").repeated(4) + QStringLiteral("\u2026")},
        {"empty", QString(), 23, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Graphemes::cutWithEllipsis(c.text, c.limit), c.cut) << c.name;
    // left takes whole characters too; asking for five from a one-character text returns it all.
    EXPECT_EQ(Graphemes::left(kKi.repeated(3), 2), kKi.repeated(2));
    EXPECT_EQ(Graphemes::left(kKi, 5), kKi);
}

TEST(MnemonicText, EscapedTextShowsAsWrittenAndMakesNoShortcut) {
    for (const QString& text :
         {QStringLiteral("Sharma & Sons deed"), QStringLiteral("&Co"), QStringLiteral("A&&B"),
          QStringLiteral("ends &"), QStringLiteral("no ampersand")}) {
        // The escaped text must show as the original. It must also leave no lone ampersand, not
        // even a trailing one, that QKeySequence could read as a shortcut.
        const QString escaped = MnemonicText::escaped(text);
        EXPECT_EQ(MnemonicText::shown(escaped), text) << text.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(escaped).isEmpty()) << text.toStdString();
    }
    // What a Qt button shows for a text with a mnemonic.
    EXPECT_EQ(MnemonicText::shown(QStringLiteral("&Open")), QStringLiteral("Open"));
    EXPECT_EQ(MnemonicText::shown(QStringLiteral("Verify && sign in")), QStringLiteral("Verify & sign in"));
}

TEST(PlainText, TooltipsShowTheirTextAsWritten) {
    for (const QString& text :
         {QStringLiteral("<img src=\"file:///etc/passwd\">"), QStringLiteral("<b>Sharma</b> & Sons"),
          QStringLiteral("Relied on"), QStringLiteral("a < b")}) {
        const QString tip = PlainText::toolTip(text);
        QString shown = tip;
        // A tip Qt judges to be rich text is rendered as HTML and compared as plain text, so
        // either way the user must see the original markup characters.
        if (Qt::mightBeRichText(tip)) {
            QTextDocument document;
            document.setHtml(tip);
            shown = document.toPlainText();
        }
        EXPECT_EQ(shown, text) << text.toStdString();
    }
    EXPECT_EQ(PlainText::toolTip(QStringLiteral("Relied on")), QStringLiteral("Relied on"));
    EXPECT_TRUE(PlainText::toolTip(QString()).isEmpty());
}

} // namespace
