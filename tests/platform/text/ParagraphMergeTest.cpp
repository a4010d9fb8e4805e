#include "text/ParagraphMerge.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A text of one-letter (or longer) paragraphs written as "a b c"; "" is the empty text.
QList<QByteArray> paragraphs(const char* text) {
    QList<QByteArray> out;
    for (const QByteArray& p : QByteArray(text).split(' '))
        if (!p.isEmpty())
            out.append(p);
    return out;
}

QString merged(const QList<QByteArray>& ours, const QList<QByteArray>& theirs,
               const ParagraphMerge::Result& result) {
    QStringList out;
    for (const ParagraphMerge::Pick& pick : result.picks)
        out.append(QString::fromUtf8(pick.side == ParagraphMerge::Side::ours ? ours[pick.index]
                                                                             : theirs[pick.index]));
    return out.join(u' ');
}

struct Case {
    const char* name;
    const char* base;
    const char* ours;
    const char* theirs;
    const char* expected;
    int bothChanged = 0;
    ParagraphMerge::Side first = ParagraphMerge::Side::theirs;
};

TEST(ParagraphMerge, KeepsWhatEitherSideWrote) {
    const Case cases[] = {
        {"nothing changed", "a b c", "a b c", "a b c", "a b c"},
        {"changed only by us", "a b c", "a B c", "a b c", "a B c"},
        {"changed only by them", "a b c", "a b c", "a b C", "a b C"},
        {"both added at the end: theirs first", "a b", "a b x", "a b y", "a b y x"},
        {"both added at the start", "a b", "x a b", "y a b", "y x a b"},
        {"both added at the end, ours first", "a b", "a b x", "a b y", "a b x y", 0,
         ParagraphMerge::Side::ours},
        {"both changed a paragraph, ours first", "a b", "a B1", "a B2", "a B1 B2", 1,
         ParagraphMerge::Side::ours},
        {"both added the same paragraph", "a b", "a b x", "a b x", "a b x"},
        {"added in different places", "a b c", "a x b c", "a b c y", "a x b c y"},
        {"paragraph 2 here, paragraph 5 there", "p1 p2 p3 p4 p5 p6", "p1 P2 p3 p4 p5 p6", "p1 p2 p3 p4 P5 p6",
         "p1 P2 p3 p4 P5 p6"},
        {"both changed paragraph 3", "p1 p2 p3 p4", "p1 p2 ours3 p4", "p1 p2 theirs3 p4",
         "p1 p2 theirs3 ours3 p4", 1},
        {"both changed it alike", "a b c", "a B c", "a B c", "a B c"},
        {"deleted by us", "a b c", "a c", "a b c", "a c"},
        {"deleted by them", "a b c", "a b c", "b c", "b c"},
        {"deleted by both", "a b c", "a c", "a c", "a c"},
        {"deleted by us, changed by them: the change stays", "a b c", "a c", "a B c", "a B c"},
        {"deleted by them while we wrote after it", "a b c", "a b x c", "a c", "a x c"},
        {"moved by us", "a b c d", "b c d a", "a b c d", "b c d a"},
        {"moved by us, an edit by them elsewhere", "a b c d", "b c d a", "a b C d", "b C d a"},
        {"changed at the first paragraph on both", "a b c", "A1 b c", "A2 b c", "A2 A1 b c", 1},
        {"changed at the last paragraph on both", "a b c", "a b C1", "a b C2", "a b C2 C1", 1},
        {"empty base: both texts whole", "", "a b", "c d", "c d a b"},
        {"empty base, a shared start", "", "a b x", "a b y", "a b y x"},
        {"ours emptied, theirs unchanged", "a b", "", "a b", ""},
        {"ours emptied, theirs added", "a b", "", "a b c", "c"},
        {"all three empty", "", "", "", ""},
        {"right-to-left paragraphs", "مقدمة الوقائع", "مقدمة الوقائع الطلب", "مقدمة الوقائع הערה",
         "مقدمة الوقائع הערה الطلب"},
        {"a repeated paragraph", "a - b - c", "a - b - X c", "a - Y b - c", "a - Y b - X c"},
        // What each side wrote stays where it wrote it among the paragraphs it kept.
        {"changed by us, one added after it by them", "a b", "a B", "a b x", "a B x"},
        {"changed by them, one added after it by us", "a b", "a b x", "a B", "a B x"},
        {"changed by both and one added by us after it", "a b", "a B1 x", "a B2", "a B2 B1 x", 1},
        {"changed by both, one also changed the paragraph before", "f g", "F G1 x", "f G2", "F G1 x G2", 1},
    };
    for (const Case& c : cases) {
        const auto base = paragraphs(c.base), ours = paragraphs(c.ours), theirs = paragraphs(c.theirs);
        const ParagraphMerge::Result result = ParagraphMerge::merge(base, ours, theirs, c.first);
        EXPECT_EQ(merged(ours, theirs, result), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(result.bothChanged, c.bothChanged) << c.name;
    }
}

// Merging our text with what we pushed (the server's echo) gives our text back, whatever the base.
TEST(ParagraphMerge, TheTextOneSideAlreadyHoldsChangesNothing) {
    const auto base = paragraphs("a b c"), ours = paragraphs("a b2 c d");
    EXPECT_EQ(merged(ours, ours, ParagraphMerge::merge(ours, ours, ours)), u"a b2 c d"_s);
    EXPECT_EQ(merged(ours, base, ParagraphMerge::merge(base, ours, base)), u"a b2 c d"_s);
}

// Past the limit of paragraph-by-paragraph comparison, paragraphs found once on each side still
// line the two texts up: edits far apart in a long brief are both kept, nothing doubled.
TEST(ParagraphMerge, LongTextsLineUpOnParagraphsFoundOnce) {
    QList<QByteArray> base;
    for (int i = 0; i < 6000; ++i)
        base.append("paragraph " + QByteArray::number(i));
    QList<QByteArray> ours = base, theirs = base;
    ours[2] = "ours near the top";
    ours[3000] = "ours in the middle";
    theirs[5995] = "theirs near the end";
    theirs.insert(10, "theirs added");
    ASSERT_GT(qint64(5990) * 5990, ParagraphMerge::kMostCompared);
    const ParagraphMerge::Result result = ParagraphMerge::merge(base, ours, theirs);
    QList<QByteArray> expected = base;
    expected[2] = "ours near the top";
    expected[3000] = "ours in the middle";
    expected[5995] = "theirs near the end";
    expected.insert(10, "theirs added");
    QList<QByteArray> out;
    for (const auto& pick : result.picks)
        out.append(pick.side == ParagraphMerge::Side::ours ? ours[pick.index] : theirs[pick.index]);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(result.bothChanged, 0);
}

} // namespace
