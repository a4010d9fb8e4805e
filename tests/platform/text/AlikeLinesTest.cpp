#include "text/AlikeLines.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Lines over two letters, short and long, so that many pairs share most of their ends and many
// nearly do.
QList<ParagraphContent> randomLines(QRandomGenerator& random, int count) {
    QList<ParagraphContent> lines;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int length = random.bounded(0, 40);
        for (int c = 0; c < length; ++c)
            text.append(random.bounded(0, 6) == 0 ? u'b' : u'a');
        lines.append(ParagraphContent::plain(text));
    }
    return lines;
}

std::optional<qsizetype> scanned(const QList<ParagraphContent>& lines, const ParagraphContent& line,
                                 qsizetype from, qsizetype end,
                                 const std::function<bool(qsizetype)>& accept) {
    for (qsizetype k = from; k < end; ++k)
        if (accept(k) && lines[k].sharesMostWith(line))
            return k;
    return std::nullopt;
}

// The index finds what comparing with every line finds: the same first line, in any range, whatever
// the lines' lengths.
TEST(AlikeLines, FindsWhatComparingEveryLineFinds) {
    QRandomGenerator random(20261216);
    for (int round = 0; round < 40; ++round) {
        const QList<ParagraphContent> lines = randomLines(random, 60);
        const QList<ParagraphContent> asked = randomLines(random, 60);
        const AlikeLines index(lines);
        for (const ParagraphContent& line : asked) {
            const qsizetype from = random.bounded(0, 60), end = random.bounded(from, 61);
            const qsizetype skipped = random.bounded(0, 60);
            const auto accept = [skipped](qsizetype k) {
                return k != skipped;
            };
            ASSERT_EQ(index.first(line, from, end, accept), scanned(lines, line, from, end, accept))
                << line.text.toStdString() << " in [" << from << ", " << end << ")";
        }
    }
}

// Lines made to start alike and differ after are each a candidate for every other: past its bound an
// index answers "none" instead of comparing them all.
TEST(AlikeLines, LinesMadeToStartAlikeCostABoundedNumberOfComparisons) {
    QRandomGenerator random(7);
    QList<ParagraphContent> lines;
    for (int i = 0; i < 400; ++i) {
        QString text = u"x"_s.repeated(20);
        for (int c = 0; c < 39; ++c)
            text.append(QChar(u'a' + random.bounded(0, 26)));
        lines.append(ParagraphContent::plain(text));
    }
    const AlikeLines bounded(lines, 5000);
    qsizetype asked = 0;
    while (!bounded.exhausted() && asked < lines.size()) {
        const qsizetype self = asked++;
        EXPECT_FALSE(bounded.any(lines[self], [self](qsizetype k) { return k != self; }));
    }
    EXPECT_TRUE(bounded.exhausted());
    EXPECT_LT(asked, 100);
    const ParagraphContent alike = ParagraphContent::plain(lines[0].text.left(58) + u"!"_s);
    EXPECT_FALSE(bounded.any(alike));
    EXPECT_EQ(AlikeLines(lines).first(alike, 0, lines.size()), 0);
}

} // namespace
