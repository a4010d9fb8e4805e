#include "text/MergeableText.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

using Paragraph = MergeableText::Paragraph;

Paragraph paragraph(quint64 id, const QString& text) {
    return {ParagraphId{id}, ParagraphContent::plain(text)};
}

QStringList texts(const MergeableText& text) {
    QStringList out;
    for (const Paragraph& p : text.paragraphs())
        out.append(p.content.text);
    return out;
}

// Lines in sorted order, for cases where the place of a version kept beside another is not what they test.
QStringList sorted(QStringList lines) {
    lines.sort();
    return lines;
}

// One computer editing its copy of the text as an editor would: over what it shows.
struct Device {
    MergeableText text;
    quint64 replica = 0;
    quint64 nextId = 0;

    qsizetype edit(const std::function<void(QList<Paragraph>&)>& change) {
        QList<Paragraph> to = text.paragraphs();
        change(to);
        return text.save(text.paragraphs(), to, replica);
    }
    void insert(qsizetype at, const QString& s) {
        edit([&](QList<Paragraph>& p) { p.insert(at, paragraph(++nextId, s)); });
    }
    void change(qsizetype at, const QString& s) {
        edit([&](QList<Paragraph>& p) { p[at].content.text = s; });
    }
    void remove(qsizetype at) {
        edit([&](QList<Paragraph>& p) { p.removeAt(at); });
    }
    // Backspace at the start of paragraph `at`: its text goes on in the one before.
    void join(qsizetype at) {
        edit([&](QList<Paragraph>& p) {
            p[at - 1].content.text += p[at].content.text;
            p.removeAt(at);
        });
    }
};

// Every computer starts from the same text, made on the first and taken in by the others.
std::vector<Device> devices(int count, const QStringList& start) {
    std::vector<Device> out(static_cast<size_t>(count));
    QList<Paragraph> first;
    for (qsizetype i = 0; i < start.size(); ++i)
        first.append(paragraph(quint64(i + 1), start[i]));
    out[0].text.save({}, first, 0x1000);
    for (int i = 0; i < count; ++i) {
        out[size_t(i)].replica = 0x1000 + quint64(i);
        out[size_t(i)].nextId = quint64(i + 1) << 32;
        if (i > 0)
            out[size_t(i)].text = out[0].text;
    }
    return out;
}

// Both ways: each takes in the other's text.
void exchange(Device& a, Device& b) {
    const MergeableText fromA = a.text;
    a.text.merge(b.text);
    b.text.merge(fromA);
}

TEST(MergeableText, EditsOfTwoComputersAreMergedByIdentity) {
    const struct {
        const char* name;
        std::function<void(Device&)> x;
        std::function<void(Device&)> y;
        QStringList expected;
        qsizetype twins = 0;
    } cases[] = {
        {"a paragraph typed after A; B changed elsewhere: it stays after A",
         [](Device& d) { d.insert(1, u"N"_s); },
         [](Device& d) { d.change(1, u"B2"_s); },
         {u"A"_s, u"N"_s, u"B2"_s, u"C"_s}},
        {"a paragraph typed before B, which was changed",
         [](Device& d) { d.insert(1, u"N"_s); },
         [](Device& d) { d.change(1, u"B changed"_s); },
         {u"A"_s, u"N"_s, u"B changed"_s, u"C"_s}},
        {"two paragraphs typed after the same one: the newer first",
         [](Device& d) { d.insert(1, u"X"_s); },
         [](Device& d) { d.insert(1, u"Y"_s); },
         {u"A"_s, u"Y"_s, u"X"_s, u"B"_s, u"C"_s}},
        {"changed at one place inside one paragraph: both kept, side by side",
         [](Device& d) { d.change(1, u"B one"_s); },
         [](Device& d) { d.change(1, u"B two"_s); },
         {u"A"_s, u"B one"_s, u"B two"_s, u"C"_s},
         1},
        {"deleted here, changed there: the change stays",
         [](Device& d) { d.remove(1); },
         [](Device& d) { d.change(1, u"B2"_s); },
         {u"A"_s, u"B2"_s, u"C"_s}},
        {"deleted on both", [](Device& d) { d.remove(1); }, [](Device& d) { d.remove(1); }, {u"A"_s, u"C"_s}},
        {"a paragraph typed after one deleted there keeps its place",
         [](Device& d) { d.insert(2, u"N"_s); },
         [](Device& d) { d.remove(1); },
         {u"A"_s, u"N"_s, u"C"_s}},
        {"typing goes on over a version already sent",
         [](Device& d) {
             d.insert(3, u"D w"_s);
             d.change(3, u"D with sur"_s);
         },
         [](Device&) {},
         {u"A"_s, u"B"_s, u"C"_s, u"D with sur"_s}},
        {"a paragraph split here (Return at its end), typed into there",
         [](Device& d) { d.insert(1, u""_s); },
         [](Device& d) { d.change(0, u"A more"_s); },
         {u"A more"_s, u""_s, u"B"_s, u"C"_s}},
        {"two paragraphs joined here (Backspace), the second typed into there: the typing stays, said as "
         "a second version of the joined text",
         [](Device& d) { d.join(1); },
         [](Device& d) { d.change(1, u"B typed"_s); },
         {u"AB"_s, u"B typed"_s, u"C"_s},
         1},
        {"several paragraphs pasted after A, C changed there",
         [](Device& d) {
             d.edit([&](QList<Paragraph>& p) {
                 p.insert(1, paragraph(++d.nextId, u"P1"_s));
                 p.insert(2, paragraph(++d.nextId, u"P2"_s));
             });
         },
         [](Device& d) { d.change(2, u"C2"_s); },
         {u"A"_s, u"P1"_s, u"P2"_s, u"B"_s, u"C2"_s}},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(2, {u"A"_s, u"B"_s, u"C"_s});
        c.x(d[0]);
        c.y(d[1]);
        const MergeableText x = d[0].text, y = d[1].text;
        const qsizetype twinsX = d[0].text.merge(y);
        const qsizetype twinsY = d[1].text.merge(x);
        EXPECT_EQ(texts(d[0].text), c.expected) << c.name;
        EXPECT_EQ(d[0].text, d[1].text) << c.name;
        EXPECT_EQ(twinsX, c.twins) << c.name;
        EXPECT_EQ(twinsY, c.twins) << c.name;
        EXPECT_EQ(d[0].text.twinCount(), c.twins) << c.name;
    }
}

// Inside one paragraph, changes with a word neither changed between them are both made; changes of
// one word, or of neighbouring words, are kept side by side (a rewrite that happens to keep the last
// word, beside an edit of that word, would otherwise make a text nobody typed).
TEST(MergeableText, ChangesOfWordsApartInsideAParagraphAreBothMade) {
    const struct {
        const char* x;
        const char* y;
        QStringList expected;
    } cases[] = {
        {"zero one two three", "one two three four", {u"zero one two three four"_s}},
        {"1 two three", "one two three four", {u"1 two three four"_s}},
        {"one 2 three", "one two three four", {u"one 2 three"_s, u"one two three four"_s}},
        {"one two three!", "one two three four", {u"one two three!"_s, u"one two three four"_s}},
        {"one twos three", "one two thre", {u"one twos three"_s, u"one two thre"_s}},
        {"one tw three", "one twos three", {u"one tw three"_s, u"one twos three"_s}},
        {"rewritten three", "one two three (more)", {u"rewritten three"_s, u"one two three (more)"_s}},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(2, {u"one two three"_s});
        d[0].change(0, QString::fromUtf8(c.x));
        d[1].change(0, QString::fromUtf8(c.y));
        exchange(d[0], d[1]);
        EXPECT_EQ(d[0].text, d[1].text) << c.x;
        QStringList shown = texts(d[0].text);
        std::sort(shown.begin(), shown.end());
        QStringList expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.x;
    }
}

// Merging is commutative, associative and idempotent: three computers editing at random and taking in
// each other's texts in any order show the same text, and a text taken in twice changes nothing.
TEST(MergeableText, ComputersThatTookInTheSameTextsShowTheSameText) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        std::vector<Device> d = devices(3, {u"A"_s, u"B"_s, u"C"_s, u"D"_s});
        for (int step = 0; step < 24; ++step) {
            Device& one = d[rng() % 3];
            const qsizetype size = one.text.paragraphs().size();
            switch (rng() % 6) {
            case 0:
                one.insert(size ? qsizetype(rng() % quint32(size + 1)) : 0, u"n%1"_s.arg(step));
                break;
            case 1:
            case 2:
                if (size)
                    one.change(qsizetype(rng() % quint32(size)),
                               one.text.paragraphs()[rng() % quint32(size)].content.text +
                                   QString::number(step % 3));
                break;
            case 3:
                if (size > 1)
                    one.remove(qsizetype(rng() % quint32(size)));
                break;
            case 4:
                if (size > 1)
                    one.join(1 + qsizetype(rng() % quint32(size - 1)));
                break;
            default:
                d[rng() % 3].text.merge(d[rng() % 3].text);
                break;
            }
        }
        const MergeableText a = d[0].text, b = d[1].text, c = d[2].text;
        MergeableText abc = a, cba = c, bac = b;
        abc.merge(b), abc.merge(c);
        cba.merge(b), cba.merge(a);
        bac.merge(a), bac.merge(c);
        MergeableText ab = a;
        ab.merge(b);
        MergeableText bcThenA = b;
        bcThenA.merge(c);
        MergeableText aThenBc = a;
        aThenBc.merge(bcThenA);
        EXPECT_EQ(texts(abc), texts(cba)) << seed;
        EXPECT_EQ(abc, cba) << seed;
        EXPECT_EQ(abc, bac) << seed;
        EXPECT_EQ(abc, aThenBc) << seed;
        MergeableText again = abc;
        EXPECT_EQ(again.merge(b), 0) << seed;
        EXPECT_EQ(again, abc) << seed;
        EXPECT_TRUE(a.isWithin(abc)) << seed;
    }
}

TEST(MergeableText, ASaveOverAnOlderTextKeepsWhatAMergeBroughtSince) {
    std::vector<Device> d = devices(2, {u"A"_s, u"B"_s, u"C"_s});
    const QList<Paragraph> shown = d[0].text.paragraphs();
    d[1].change(1, u"B there"_s);
    d[1].insert(3, u"D there"_s);
    d[0].text.merge(d[1].text);
    // The editor still shows the text before the merge: its edit is made over that.
    QList<Paragraph> edited = shown;
    edited[0].content.text = u"A here"_s;
    edited[1].content.text = u"B here"_s;
    EXPECT_EQ(d[0].text.save(shown, edited, d[0].replica), 1);
    EXPECT_EQ(texts(d[0].text), (QStringList{u"A here"_s, u"B here"_s, u"B there"_s, u"C"_s, u"D there"_s}));

    // Changed apart inside the paragraph (a word neither changed between): both changes in it.
    std::vector<Device> e = devices(2, {u"one two three"_s});
    const QList<Paragraph> before = e[0].text.paragraphs();
    e[1].change(0, u"one two three four"_s);
    e[0].text.merge(e[1].text);
    QList<Paragraph> typed = before;
    typed[0].content.text = u"zero one two three"_s;
    EXPECT_EQ(e[0].text.save(before, typed, e[0].replica), 0);
    EXPECT_EQ(texts(e[0].text), QStringList{u"zero one two three four"_s});

    // Deleted in the editor after a merge changed it: the other computer's change stays.
    std::vector<Device> f = devices(2, {u"A"_s, u"B"_s});
    const QList<Paragraph> was = f[0].text.paragraphs();
    f[1].change(1, u"B2"_s);
    f[0].text.merge(f[1].text);
    EXPECT_EQ(f[0].text.save(was, {was[0]}, f[0].replica), 0);
    EXPECT_EQ(texts(f[0].text), (QStringList{u"A"_s, u"B2"_s}));

    // Brought back by an undo right after the paragraph it followed, where the other computer typed a
    // paragraph meanwhile: it takes its old place, and what was typed between the two stays there.
    std::vector<Device> g = devices(2, {u"A"_s, u"B"_s, u"C"_s});
    const Paragraph b = g[0].text.paragraphs()[1];
    g[0].remove(1);
    g[1].insert(1, u"N"_s);
    exchange(g[0], g[1]);
    ASSERT_EQ(texts(g[0].text), (QStringList{u"A"_s, u"N"_s, u"C"_s}));
    QList<Paragraph> undone = g[0].text.paragraphs();
    undone.insert(1, b);
    g[0].text.save(g[0].text.paragraphs(), undone, g[0].replica);
    exchange(g[0], g[1]);
    EXPECT_EQ(texts(g[0].text), (QStringList{u"A"_s, u"N"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(g[0].text.paragraphs()[2].id, b.id);
    EXPECT_EQ(g[0].text, g[1].text);
}

// A twin shows on every computer holding both versions; a save that keeps it makes it a paragraph of
// its own, one that deletes it takes it away everywhere, and an edit made without having seen it
// leaves it standing.
TEST(MergeableText, ATwinStaysUntilAnEditorThatShowedItKeepsOrDeletesIt) {
    std::vector<Device> d = devices(3, {u"A"_s, u"B"_s});
    d[0].change(1, u"B zero"_s);
    d[1].change(1, u"B one"_s);
    exchange(d[0], d[1]);
    ASSERT_EQ(texts(d[0].text), (QStringList{u"A"_s, u"B one"_s, u"B zero"_s}));
    ASSERT_EQ(d[0].text.twinCount(), 1);
    const ParagraphId twin = d[0].text.paragraphs()[2].id;

    // Edited where it shows: it becomes a paragraph of its own, with the same identity.
    d[1].change(2, u"B zero, kept"_s);
    d[2].text.merge(d[1].text);
    d[2].text.merge(d[0].text);
    EXPECT_EQ(texts(d[2].text), (QStringList{u"A"_s, u"B one"_s, u"B zero, kept"_s}));
    EXPECT_EQ(d[2].text.paragraphs()[2].id, twin);
    EXPECT_EQ(d[2].text.twinCount(), 1);

    // Edited where it shows, and the other version deleted on the other computer: the twin's older
    // text does not come back in the paragraph it was a twin of.
    std::vector<Device> k = devices(2, {u"A"_s, u"B"_s});
    k[0].change(1, u"B zero"_s);
    k[1].change(1, u"B one"_s);
    exchange(k[0], k[1]);
    k[0].change(2, u"B zero, kept"_s);
    k[1].remove(1);
    exchange(k[0], k[1]);
    EXPECT_EQ(texts(k[0].text), (QStringList{u"A"_s, u"B zero, kept"_s}));
    EXPECT_EQ(k[0].text, k[1].text);
    EXPECT_EQ(MergeableText::decode(k[0].text.encode(), k[0].text.paragraphs()), k[0].text);

    // Deleted where it shows: gone everywhere.
    std::vector<Device> e = devices(2, {u"A"_s, u"B"_s});
    e[0].change(1, u"B zero"_s);
    e[1].change(1, u"B one"_s);
    exchange(e[0], e[1]);
    e[1].remove(2);
    exchange(e[0], e[1]);
    EXPECT_EQ(texts(e[0].text), (QStringList{u"A"_s, u"B one"_s}));
    EXPECT_EQ(e[0].text, e[1].text);

    // Deleted where it shows, while a third computer that saw only the other version deleted that one:
    // each version was taken away by someone who saw it, so neither stands.
    std::vector<Device> h = devices(3, {u"A"_s, u"B"_s});
    h[0].change(1, u"B zero"_s);
    h[1].change(1, u"B one"_s);
    h[2].text.merge(h[1].text);
    h[2].remove(1);
    h[1].text.merge(h[0].text);
    ASSERT_EQ(texts(h[1].text), (QStringList{u"A"_s, u"B one"_s, u"B zero"_s}));
    h[1].remove(2);
    for (int round = 0; round < 2; ++round)
        exchange(h[0], h[1]), exchange(h[1], h[2]);
    EXPECT_EQ(texts(h[0].text), QStringList{u"A"_s});
    EXPECT_EQ(h[0].text, h[2].text);
    EXPECT_EQ(MergeableText::decode(h[1].text.encode(), h[1].text.paragraphs()), h[1].text);

    // Typed on where the paragraph shows, while the other shows it as a twin and types after it: the
    // twin follows what is typed into it, and nothing older stands on its own.
    std::vector<Device> g = devices(2, {u"A"_s, u"B"_s});
    g[0].change(0, u"A three"_s);
    g[1].change(0, u"A joined"_s);
    g[1].text.merge(g[0].text);
    ASSERT_EQ(texts(g[1].text), (QStringList{u"A three"_s, u"A joined"_s, u"B"_s}));
    g[1].insert(2, u"M"_s);
    g[0].change(0, u"A three four"_s);
    exchange(g[0], g[1]);
    EXPECT_EQ(texts(g[0].text), (QStringList{u"A three four"_s, u"A joined"_s, u"M"_s, u"B"_s}));
    EXPECT_EQ(g[0].text, g[1].text);

    // Kept as a paragraph of its own, then deleted where it was kept, while the other computer pastes
    // between the two versions: what is pasted goes after both (versions stay together) and the kept
    // version is not made anew there, so its deletion stands.
    std::vector<Device> m = devices(2, {u"A"_s, u"B"_s});
    m[0].change(1, u"B zero"_s);
    m[1].change(1, u"B one"_s);
    exchange(m[0], m[1]);
    m[0].change(2, u"B zero, kept"_s);
    exchange(m[0], m[1]);
    m[0].remove(2);
    m[1].edit([&](QList<Paragraph>& p) {
        p.insert(2, paragraph(++m[1].nextId, u"N1"_s));
        p.insert(3, paragraph(++m[1].nextId, u"N2"_s));
    });
    EXPECT_EQ(texts(m[1].text), (QStringList{u"A"_s, u"B one"_s, u"B zero, kept"_s, u"N1"_s, u"N2"_s}));
    exchange(m[0], m[1]);
    EXPECT_EQ(texts(m[0].text), (QStringList{u"A"_s, u"B one"_s, u"N1"_s, u"N2"_s}));
    EXPECT_EQ(m[0].text, m[1].text);

    // Changed by an editor that never showed it: the twin stays beside the change.
    std::vector<Device> f = devices(2, {u"A"_s, u"B"_s});
    f[0].change(1, u"B zero"_s);
    const QList<Paragraph> before = f[0].text.paragraphs();
    f[1].change(1, u"B one"_s);
    f[0].text.merge(f[1].text);
    QList<Paragraph> edited = before;
    edited[0].content.text = u"A2"_s;
    f[0].text.save(before, edited, f[0].replica);
    EXPECT_EQ(texts(f[0].text), (QStringList{u"A2"_s, u"B one"_s, u"B zero"_s}));
}

// A join carries a paragraph's text into the one before. Typed into at the same time elsewhere, the
// paragraph stays with the typing, a second version of the text joined: said as such on every computer,
// until someone who shows it edits or deletes it. A version that reads as the text joined is not shown
// again.
TEST(MergeableText, AJoinedParagraphTypedIntoElsewhereShowsAsASecondVersion) {
    // Joined here into an empty paragraph, typed on there.
    std::vector<Device> d = devices(2, {u""_s, u"B"_s});
    d[0].join(1);
    d[1].change(1, u"B typed"_s);
    exchange(d[0], d[1]);
    ASSERT_EQ(texts(d[0].text), (QStringList{u"B"_s, u"B typed"_s}));
    EXPECT_EQ(d[0].text, d[1].text);
    EXPECT_EQ(d[1].text.twinCount(), 1);
    EXPECT_EQ(d[1].text.twinOf(d[1].text.paragraphs()[1].id), d[1].text.paragraphs()[0].id);
    EXPECT_EQ(MergeableText::decode(d[1].text.encode(), d[1].text.paragraphs()), d[1].text);
    // Typed on where it shows: a version of its own now, said no more.
    std::vector<Device> typed = d;
    typed[1].change(1, u"B typed on"_s);
    exchange(typed[0], typed[1]);
    EXPECT_EQ(texts(typed[0].text), (QStringList{u"B"_s, u"B typed on"_s}));
    EXPECT_EQ(typed[0].text.twinCount(), 0);
    // Deleted where it shows: the joined text alone.
    std::vector<Device> gone = d;
    gone[0].remove(1);
    exchange(gone[0], gone[1]);
    EXPECT_EQ(texts(gone[1].text), QStringList{u"B"_s});
    EXPECT_EQ(gone[0].text, gone[1].text);

    // The same two paragraphs joined on both computers, one of which had joined the second into the
    // first and then the first into an empty paragraph before it: the joined text shows once.
    std::vector<Device> both = devices(2, {u""_s, u"A"_s, u"B"_s});
    both[1].join(2);
    both[1].join(1);
    both[0].join(2);
    const MergeableText fromOne = both[1].text;
    EXPECT_EQ(both[1].text.merge(both[0].text), 0);
    EXPECT_EQ(both[0].text.merge(fromOne), 0);
    EXPECT_EQ(texts(both[0].text), QStringList{u"AB"_s});
    EXPECT_EQ(both[0].text, both[1].text);
    EXPECT_EQ(MergeableText::decode(both[0].text.encode(), both[0].text.paragraphs()), both[0].text);

    // The same, but the first joined on into a paragraph holding more text: the copy made elsewhere is
    // a second version of that paragraph's end, said.
    std::vector<Device> inside = devices(2, {u"X"_s, u"A"_s, u"B"_s});
    inside[1].join(2);
    inside[1].join(1);
    inside[0].join(2);
    exchange(inside[0], inside[1]);
    EXPECT_EQ(texts(inside[0].text), (QStringList{u"XAB"_s, u"AB"_s}));
    EXPECT_EQ(inside[0].text.twinCount(), 1);
    EXPECT_EQ(inside[0].text, inside[1].text);

    // Joined here, changed and changed back there (an undo): that version is typed, so it stays, said.
    std::vector<Device> back = devices(2, {u"A"_s, u"B"_s});
    back[1].join(1);
    back[0].change(1, u"B2"_s);
    back[0].change(1, u"B"_s);
    exchange(back[0], back[1]);
    EXPECT_EQ(texts(back[0].text), (QStringList{u"AB"_s, u"B"_s}));
    EXPECT_EQ(back[0].text.twinCount(), 1);
    EXPECT_EQ(back[0].text, back[1].text);

    // A paragraph deleted while the one before was changed to another text: no second version.
    std::vector<Device> apart = devices(2, {u"A"_s, u"B"_s});
    apart[0].edit([](QList<Paragraph>& p) {
        p[0].content.text = u"A2"_s;
        p.removeAt(1);
    });
    apart[1].change(1, u"B typed"_s);
    exchange(apart[0], apart[1]);
    EXPECT_EQ(texts(apart[0].text), (QStringList{u"A2"_s, u"B typed"_s}));
    EXPECT_EQ(apart[0].text.twinCount(), 0);
}

// A twin that a save took away (joined into the paragraph before, or deleted) and an undo brings back is
// a second version of that paragraph again: said on the computers that take it in.
// One computer rewrites a paragraph and adds one after it; the other, which changed that paragraph
// and changed it back, shows the rewrite as a twin. Both join the added paragraph into the rewrite, one
// into the twin: the joined text shows once, whichever version of the paragraph shows first, and
// typing on it replaces both copies.
TEST(MergeableText, TheSameJoinIntoATwinAndIntoItsParagraphShowsOnce) {
    // Changed and changed back once, the join made into the paragraph shows before the version kept
    // there; twice, after it.
    for (const int backAndForth : {1, 2}) {
        std::vector<Device> d = devices(3, {u"F"_s});
        d[2].change(0, u"RT"_s);
        d[2].insert(1, u"RW"_s);
        for (int i = 0; i < backAndForth; ++i) {
            d[0].change(0, u"F2"_s);
            d[0].change(0, u"F"_s);
        }
        d[0].text.merge(d[2].text);
        ASSERT_EQ(texts(d[0].text), (QStringList{u"F"_s, u"RT"_s, u"RW"_s})) << backAndForth;
        d[2].join(1);
        d[0].join(2);
        exchange(d[0], d[2]);
        EXPECT_EQ(texts(d[0].text), (QStringList{u"F"_s, u"RTRW"_s})) << backAndForth;
        EXPECT_EQ(d[0].text, d[2].text) << backAndForth;
        EXPECT_EQ(MergeableText::decode(d[0].text.encode(), d[0].text.paragraphs()), d[0].text);
        for (int who : {0, 2}) {
            std::vector<Device> on = d;
            on[size_t(who)].change(1, u"RTRW more"_s);
            exchange(on[0], on[2]);
            EXPECT_EQ(texts(on[0].text), (QStringList{u"F"_s, u"RTRW more"_s})) << backAndForth << who;
            EXPECT_EQ(on[0].text, on[2].text) << backAndForth << who;
        }
    }
}

// A twin joined into here, so made a paragraph of its own, while the other computer, whose version it
// is, went on with that version: what it made there goes on in the paragraph made here.
TEST(MergeableText, WhatIsMadeElsewhereOverATwinKeptHereGoesOnInIt) {
    const struct {
        const char* name;
        std::function<void(Device&)> there; // on the computer whose version shows here as a twin
        std::function<void(Device&)> here;  // after the join into the twin
        QStringList expected;
    } cases[] = {
        {"the same join made there; the paragraph the twin left edited here before it arrives",
         [](Device& d) { d.join(1); },
         [](Device& d) { d.change(0, u"G"_s); },
         {u"G"_s, u"one two threeRW"_s}},
        {"a word apart from the join changed there: both changes in it",
         [](Device& d) { d.change(0, u"ONE two three"_s); },
         [](Device&) {},
         {u"F"_s, u"ONE two threeRW"_s}},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(3, {u"F"_s});
        d[2].change(0, u"one two three"_s);
        d[2].insert(1, u"RW"_s);
        d[0].change(0, u"F2"_s);
        d[0].change(0, u"F"_s);
        d[0].text.merge(d[2].text);
        ASSERT_EQ(texts(d[0].text), (QStringList{u"F"_s, u"one two three"_s, u"RW"_s})) << c.name;
        c.there(d[2]);
        d[0].join(2);
        c.here(d[0]);
        exchange(d[0], d[2]);
        EXPECT_EQ(texts(d[0].text), c.expected) << c.name;
        EXPECT_EQ(d[0].text, d[2].text) << c.name;
        EXPECT_EQ(MergeableText::decode(d[0].text.encode(), d[0].text.paragraphs()), d[0].text) << c.name;
    }
}

// One computer changes a paragraph, joins it into the one before and, taking in the other's change of it
// (shown where the join left it), joins a paragraph into that change; the other, which shows the first
// change as a twin, edits it (a paragraph of its own now). The join into the second change was made
// knowing both versions: the second change stays replaced, on every computer, in either order.
TEST(MergeableText, WhatIsMadeElsewhereOverATwinAndTheVersionBesideItReplacesBoth) {
    std::vector<Device> d = devices(3, {u"X"_s, u"F"_s, u"Z"_s});
    d[1].change(2, u"Z1"_s); // the second change counts more: it shows first, the other as a twin
    d[2].change(1, u"F two"_s);
    const MergeableText changed = d[2].text;
    d[1].change(1, u"F one"_s);
    d[2].join(1);
    d[2].text.merge(d[1].text);
    d[2].insert(2, u"u"_s);
    d[2].join(2);
    ASSERT_EQ(texts(d[2].text), (QStringList{u"XF two"_s, u"F oneu"_s, u"Z1"_s}));
    d[1].text.merge(changed);
    ASSERT_EQ(texts(d[1].text), (QStringList{u"X"_s, u"F one"_s, u"F two"_s, u"Z1"_s}));
    ASSERT_EQ(d[1].text.twinCount(), 1);
    d[1].change(2, u"F two more"_s);

    MergeableText oneFirst = d[0].text, twoFirst = d[0].text;
    oneFirst.merge(d[1].text);
    oneFirst.merge(d[2].text);
    twoFirst.merge(d[2].text);
    twoFirst.merge(d[1].text);
    exchange(d[1], d[2]);
    const QStringList expected{u"XF two"_s, u"F oneu"_s, u"F two more"_s, u"Z1"_s};
    EXPECT_EQ(texts(d[1].text), expected);
    EXPECT_EQ(d[1].text, d[2].text);
    EXPECT_EQ(oneFirst, d[1].text);
    EXPECT_EQ(twoFirst, d[1].text);
    EXPECT_EQ(MergeableText::decode(d[1].text.encode(), d[1].text.paragraphs()), d[1].text);
    // Made at the same time as the join, the edit of the twin is said as a second version.
    EXPECT_FALSE(d[1].text.twinOf(d[1].text.paragraphs()[2].id).isNull());
}

// A twin made a paragraph of its own comes first after the paragraph it was a twin of; once it is
// deleted, what is typed right after that paragraph must still stand before what was typed after it.
TEST(MergeableText, WhatIsTypedAfterAParagraphWhoseTwinWasDeletedStandsWhereTyped) {
    const struct {
        const char* name;
        int deletes; // the computer that deletes the paragraph made of the twin
    } cases[] = {{"deleted here", 0}, {"deleted on the other computer", 1}};
    for (const auto& c : cases) {
        std::vector<Device> d = devices(2, {u"A"_s, u"B"_s});
        d[0].change(1, u"B zero"_s);
        d[1].change(1, u"B one"_s);
        exchange(d[0], d[1]);
        ASSERT_EQ(texts(d[0].text), (QStringList{u"A"_s, u"B one"_s, u"B zero"_s})) << c.name;
        d[0].change(2, u"B zero, kept"_s);
        d[0].insert(3, u"after it"_s);
        exchange(d[0], d[1]);
        d[size_t(c.deletes)].remove(2);
        exchange(d[0], d[1]);
        ASSERT_EQ(texts(d[0].text), (QStringList{u"A"_s, u"B one"_s, u"after it"_s})) << c.name;
        d[0].insert(2, u"pasted"_s);
        d[0].insert(3, u"pasted two"_s);
        exchange(d[0], d[1]);
        EXPECT_EQ(texts(d[1].text),
                  (QStringList{u"A"_s, u"B one"_s, u"pasted"_s, u"pasted two"_s, u"after it"_s}))
            << c.name;
        EXPECT_EQ(d[0].text, d[1].text) << c.name;
        EXPECT_EQ(MergeableText::decode(d[1].text.encode(), d[1].text.paragraphs()), d[1].text) << c.name;
    }
}

TEST(MergeableText, AnUndoThatBringsATwinBackBringsBackASecondVersion) {
    const struct {
        const char* name;
        std::function<void(Device&)> away;
    } cases[] = {
        {"joined into the paragraph before",
         [](Device& d) {
             d.join(2);
         }},
        {"deleted",
         [](Device& d) {
             d.remove(2);
         }},
        {"deleted with the whole text",
         [](Device& d) {
             d.edit([](QList<Paragraph>& p) { p.clear(); });
         }},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(3, {u"A"_s, u"B"_s});
        d[0].change(1, u"B zero"_s);
        d[1].change(1, u"B one"_s);
        d[1].text.merge(d[0].text);
        const QList<Paragraph> shown = d[1].text.paragraphs();
        ASSERT_EQ(texts(d[1].text), (QStringList{u"A"_s, u"B one"_s, u"B zero"_s})) << c.name;
        c.away(d[1]);
        d[1].text.save(d[1].text.paragraphs(), shown, d[1].replica);
        EXPECT_EQ(texts(d[1].text), (QStringList{u"A"_s, u"B one"_s, u"B zero"_s})) << c.name;
        EXPECT_EQ(d[1].text.twinCount(), 1) << c.name;
        EXPECT_EQ(d[2].text.merge(d[1].text), 1) << c.name;
        EXPECT_EQ(d[2].text.twinOf(d[2].text.paragraphs()[2].id), d[2].text.paragraphs()[1].id) << c.name;
        exchange(d[0], d[1]);
        EXPECT_EQ(texts(d[0].text), (QStringList{u"A"_s, u"B one"_s, u"B zero"_s})) << c.name;
        EXPECT_EQ(d[0].text.twinCount(), 1) << c.name;
        EXPECT_EQ(d[0].text, d[1].text) << c.name;
    }
}

// A computer whose own version of a paragraph shows as the twin of another's, and which edits or
// deletes the other version, leaves its own standing (it never took it away), on every computer; what
// another computer joined away stays away.
TEST(MergeableText, EditingTheOtherVersionLeavesThisComputersOwnTwinStanding) {
    const struct {
        const char* name;
        std::function<void(std::vector<Device>&)> then;
        QStringList expected;
    } cases[] = {
        {"the other version edited",
         [](std::vector<Device>& d) { d[0].change(1, u"B one more"_s); },
         {u"A"_s, u"B one more"_s, u"B zero"_s}},
        {"the other version edited twice, then once more on its own computer",
         [](std::vector<Device>& d) {
             d[0].change(1, u"B one more"_s);
             d[0].change(1, u"B one more still"_s);
             exchange(d[0], d[1]);
             d[1].change(1, u"B one more still, and more"_s);
         },
         {u"A"_s, u"B one more still, and more"_s, u"B zero"_s}},
        {"the other version deleted", [](std::vector<Device>& d) { d[0].remove(1); }, {u"A"_s, u"B zero"_s}},
        {"the twin deleted on a third computer meanwhile",
         [](std::vector<Device>& d) {
             d[2].text.merge(d[0].text);
             d[2].remove(2);
             d[0].change(1, u"B one more"_s);
             exchange(d[0], d[2]);
         },
         {u"A"_s, u"B one more"_s}},
        {"the twin joined into the paragraph before on a third computer meanwhile",
         [](std::vector<Device>& d) {
             d[2].text.merge(d[0].text);
             d[2].edit([](QList<Paragraph>& p) {
                 p[1].content.text += u" "_s + p[2].content.text;
                 p.removeAt(2);
             });
             d[0].change(0, u"A more"_s);
             d[0].change(1, u"B one more"_s);
             exchange(d[0], d[2]);
         },
         {u"A more"_s, u"B one B zero"_s, u"B one more"_s}},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(3, {u"A"_s, u"B"_s});
        d[0].change(1, u"B zero"_s);
        d[1].change(1, u"B one"_s);
        exchange(d[0], d[1]);
        ASSERT_EQ(texts(d[0].text), (QStringList{u"A"_s, u"B one"_s, u"B zero"_s}));
        c.then(d);
        for (int round = 0; round < 2; ++round)
            exchange(d[0], d[1]), exchange(d[1], d[2]);
        EXPECT_EQ(texts(d[0].text).join(u" | "_s).toStdString(), c.expected.join(u" | "_s).toStdString())
            << c.name;
        EXPECT_EQ(d[0].text, d[1].text) << c.name;
        EXPECT_EQ(d[0].text, d[2].text) << c.name;
        EXPECT_EQ(MergeableText::decode(d[0].text.encode(), d[0].text.paragraphs()), d[0].text) << c.name;
    }
}

// The same edit made on two computers shows as one twin. Edited where it shows (a paragraph of its own
// then) or deleted there, it goes as one: the other computer's copy does not stand again, whichever
// copy showed and whoever edits it.
TEST(MergeableText, ATwinMadeOnTwoComputersLeavesAsOne) {
    const struct {
        const char* name;
        int editor;
        bool deleted;
    } cases[] = {
        {"edited by one of its writers", 1, false},
        {"edited by the other of its writers", 2, false},
        {"edited by a computer that wrote neither", 3, false},
        {"deleted by one of its writers", 1, true},
        {"deleted by the other of its writers", 2, true},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(4, {u"A"_s, u"B"_s});
        // Made knowing more, d0's version shows; d1's and d2's, alike, show as one twin.
        d[0].change(1, u"B z"_s);
        d[0].change(1, u"B zero"_s);
        d[1].change(1, u"B one"_s);
        d[2].change(1, u"B one"_s);
        Device& editor = d[size_t(c.editor)];
        for (const Device& other : d)
            editor.text.merge(other.text);
        ASSERT_EQ(texts(editor.text), (QStringList{u"A"_s, u"B zero"_s, u"B one"_s})) << c.name;
        ASSERT_EQ(editor.text.twinCount(), 1) << c.name;
        if (c.deleted)
            editor.remove(2);
        else
            editor.change(2, u"B one more"_s);
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < d.size(); ++i)
                for (size_t j = i + 1; j < d.size(); ++j)
                    exchange(d[i], d[j]);
        const QStringList expected =
            c.deleted ? QStringList{u"A"_s, u"B zero"_s} : QStringList{u"A"_s, u"B zero"_s, u"B one more"_s};
        EXPECT_EQ(texts(d[0].text).join(u" | "_s).toStdString(), expected.join(u" | "_s).toStdString())
            << c.name;
        EXPECT_EQ(d[0].text.twinCount(), c.deleted ? 0 : 1) << c.name;
        for (const Device& other : d)
            EXPECT_EQ(other.text, d[0].text) << c.name;
        EXPECT_EQ(MergeableText::decode(d[0].text.encode(), d[0].text.paragraphs()), d[0].text) << c.name;
    }
}

TEST(MergeableText, AParagraphMovedWithItsIdentityIsMadeAnewWhereItStands) {
    std::vector<Device> d = devices(1, {u"A"_s, u"B"_s, u"C"_s});
    QList<Paragraph> moved = d[0].text.paragraphs();
    moved.move(0, 2);
    // Its new identity comes from the source given: a seeded one makes the same each time, and its
    // copies (a writer's saves on any thread) go on with one sequence.
    const ParagraphIdSource ids = ParagraphIdSource::seeded(7);
    const ParagraphIdSource copy = ids;
    d[0].text.save(d[0].text.paragraphs(), moved, d[0].replica, copy);
    EXPECT_EQ(texts(d[0].text), (QStringList{u"B"_s, u"C"_s, u"A"_s}));
    EXPECT_NE(d[0].text.paragraphs()[2].id, moved[2].id);
    EXPECT_EQ(d[0].text.paragraphs()[2].id, ParagraphIdSource::seeded(7).next());
    EXPECT_NE(ids.next(), d[0].text.paragraphs()[2].id);
}

TEST(MergeableText, TheRecordReadsBackOverTheSameParagraphsOnly) {
    std::vector<Device> d = devices(2, {u"A"_s, u"B"_s, u"C"_s});
    d[0].change(1, u"B one"_s);
    d[1].change(1, u"B two"_s);
    d[1].remove(0);
    exchange(d[0], d[1]);
    ParagraphContent styled{u"bold"_s, {{2, 50}, {2, 48}}};
    d[0].edit([&](QList<Paragraph>& p) { p.append({ParagraphId{77}, styled}); });
    const MergeableText& text = d[0].text;
    const QByteArray table = text.encode();
    EXPECT_FALSE(table.contains('{') || table.contains('}') || table.contains('\\'));

    const std::optional<MergeableText> read = MergeableText::decode(table, text.paragraphs());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, text);
    // Paragraphs given without identities take the record's.
    QList<Paragraph> bare = text.paragraphs();
    for (Paragraph& p : bare)
        p.id = {};
    ASSERT_TRUE(MergeableText::decode(table, bare));
    EXPECT_EQ(MergeableText::decode(table, bare)->paragraphs(), text.paragraphs());

    // Another program rewrote a paragraph, dropped one or put them in another order: the record
    // does not describe the text.
    QList<Paragraph> rewritten = text.paragraphs();
    rewritten[0].content.text += u" edited"_s;
    QList<Paragraph> shorter = text.paragraphs();
    shorter.removeLast();
    QList<Paragraph> swapped = text.paragraphs();
    swapped.swapItemsAt(0, 1);
    for (const QList<Paragraph>& other : {rewritten, shorter, swapped})
        EXPECT_FALSE(MergeableText::decode(table, other));
    for (const QByteArray& damaged : {QByteArray(), table.left(table.size() / 2), table + " q1",
                                      "T2" + table.mid(2), QByteArray(table).replace(" v", " vv")})
        EXPECT_FALSE(MergeableText::decode(damaged, text.paragraphs())) << damaged.left(40).constData();
}

TEST(MergeableText, AnOlderTextGetsTheSameIdentitiesOnEveryComputer) {
    const QList<Paragraph> old{paragraph(0, u"A"_s), paragraph(0, u"B"_s), paragraph(0, u"B"_s)};
    const MergeableText one = MergeableText::made(old, 42), two = MergeableText::made(old, 42);
    EXPECT_EQ(one, two);
    EXPECT_EQ(texts(one), (QStringList{u"A"_s, u"B"_s, u"B"_s}));
    EXPECT_NE(one.paragraphs()[1].id, one.paragraphs()[2].id);
    EXPECT_NE(one.paragraphs()[0].id, MergeableText::made(old, 43).paragraphs()[0].id);
    // Every edit of it is made over it.
    Device d{one, 7};
    d.change(0, u"A2"_s);
    MergeableText merged = two;
    merged.merge(d.text);
    EXPECT_EQ(texts(merged), (QStringList{u"A2"_s, u"B"_s, u"B"_s}));
}

TEST(MergeableText, ATextWithoutFactsIsMatchedToWhatTheServerHeld) {
    std::vector<Device> d = devices(2, {u"A"_s, u"B"_s, u"C"_s});
    const MergeableText server = d[0].text;
    d[0].insert(3, u"mine"_s);
    // Another program's text made over the server's: B typed on, C deleted, one added.
    const QList<ParagraphContent> text{ParagraphContent::plain(u"A"_s), ParagraphContent::plain(u"B2"_s),
                                       ParagraphContent::plain(u"theirs"_s)};
    const MergeableText::Guess guess = MergeableText::guessed(text, &server, d[0].text, {}, 0x99, 5);
    EXPECT_EQ(texts(guess.text), (QStringList{u"A"_s, u"B2"_s, u"theirs"_s}));
    EXPECT_FALSE(guess.twoVersions);
    EXPECT_EQ(guess.text, MergeableText::guessed(text, &server, d[0].text, {}, 0x99, 5).text);
    MergeableText merged = d[0].text;
    merged.merge(guess.text);
    EXPECT_EQ(texts(merged), (QStringList{u"A"_s, u"B2"_s, u"theirs"_s, u"mine"_s}));
    EXPECT_EQ(merged.paragraphs()[1].id, server.paragraphs()[1].id) << "B typed on keeps its identity";

    // What this computer wrote is not deleted by a text whose writer may never have seen it.
    const MergeableText::Guess own = MergeableText::guessed(text, &server, d[0].text, {}, d[0].replica, 5);
    EXPECT_TRUE(own.twoVersions);
    EXPECT_TRUE(own.answer) << "the server's text lacks it: it goes back";
    MergeableText kept = d[0].text;
    kept.merge(own.text);
    EXPECT_TRUE(texts(kept).contains(u"C"_s));

    // This computer's own text, come back without its facts: nothing doubled.
    std::vector<Device> e = devices(1, {u"A"_s});
    const MergeableText before = e[0].text;
    e[0].insert(1, u"typed here"_s);
    const MergeableText sent = e[0].text;
    e[0].change(1, u"typed here and on"_s);
    const MergeableText back =
        MergeableText::guessed({ParagraphContent::plain(u"A"_s), ParagraphContent::plain(u"typed here"_s)},
                               &before, e[0].text, {sent}, e[0].replica, 9)
            .text;
    e[0].text.merge(back);
    EXPECT_EQ(texts(e[0].text), (QStringList{u"A"_s, u"typed here and on"_s}));

    // A line this computer last changed under a writer of its own for the paragraph (its own twin stood
    // beside it, and a third computer took the twin away meanwhile) is still its own.
    std::vector<Device> f = devices(3, {u"A"_s, u"B"_s});
    f[0].change(1, u"B zero"_s);
    f[1].change(1, u"B one"_s);
    exchange(f[0], f[1]);
    f[2].text.merge(f[0].text);
    f[2].remove(2);
    f[0].change(1, u"B one more"_s);
    exchange(f[0], f[2]);
    ASSERT_EQ(texts(f[0].text), (QStringList{u"A"_s, u"B one more"_s}));
    const MergeableText::Guess derived =
        MergeableText::guessed({ParagraphContent::plain(u"A"_s)}, &f[0].text, f[0].text, {}, f[0].replica, 7);
    EXPECT_TRUE(derived.answer);
    MergeableText still = f[0].text;
    still.merge(derived.text);
    EXPECT_EQ(texts(still), (QStringList{u"A"_s, u"B one more"_s}));

    // Nothing known of the server: nothing is deleted, what is shared is kept once.
    const MergeableText unknown =
        MergeableText::guessed({ParagraphContent::plain(u"A"_s), ParagraphContent::plain(u"Z"_s)}, nullptr,
                               d[1].text, {}, 0x99, 11)
            .text;
    d[1].text.merge(unknown);
    EXPECT_EQ(texts(d[1].text), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"Z"_s}));
}

TEST(MergeableText, ALineChangedBackHereAndChangedElsewhereWithoutFactsKeepsBothVersions) {
    // This computer changes a line and changes it back (an undo) and pushes; another computer changed
    // the line over the server's earlier text, which read the same, and its text arrives without facts.
    // Its writer may never have seen this computer's version: both stay, said so, and the server's
    // text is answered with both. So too where this computer's change was not taken back but the text
    // keeps nothing of it. A text that typed on this computer's change replaces it.
    const QString line = u"Accused arrested on 3 May"_s;
    const struct {
        const char* name;
        QStringList here; // the line's texts here, in turn, after the server's earlier text
        QString there;    // the text's line
        QStringList merged;
        bool twoVersions;
    } cases[] = {
        {"changed and changed back",
         {line + u" (here)"_s, line},
         line + u" (there)"_s,
         {line, line + u" (there)"_s},
         true},
        {"changed",
         {line + u" (here)"_s},
         line + u" (there)"_s,
         {line + u" (here)"_s, line + u" (there)"_s},
         true},
        {"changed, typed on there",
         {line + u" (here)"_s},
         line + u" (here) (there)"_s,
         {line + u" (here) (there)"_s},
         false},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(1, {line});
        const MergeableText earlier = d[0].text;
        for (const QString& s : c.here)
            d[0].change(0, s);
        // This computer's push came back: the server's text is its own.
        const MergeableText server = d[0].text;
        const QList<ParagraphContent> text{ParagraphContent::plain(c.there)};
        const MergeableText::Guess guess =
            MergeableText::guessed(text, &server, d[0].text, {}, d[0].replica, 5, 1, {earlier});
        EXPECT_EQ(guess.twoVersions, c.twoVersions) << c.name;
        EXPECT_EQ(guess.answer, c.twoVersions) << c.name;
        MergeableText merged = d[0].text;
        merged.merge(guess.text);
        EXPECT_EQ(sorted(texts(merged)), sorted(c.merged)) << c.name;
        // Another computer that read the server's earlier text takes the same text in: it makes the
        // same revision, so once it takes this computer's answer, both show the same.
        MergeableText other = earlier;
        other.merge(MergeableText::guessed(text, &earlier, earlier, {}, 0x2000, 5, 1).text);
        other.merge(merged);
        EXPECT_EQ(texts(other), texts(merged)) << c.name;
    }
}

TEST(MergeableText, AnUndoKnownHereToBringBackTheServersTextKeepsBothVersionsOnceThatTextIsLost) {
    // As above, but the record of the server's texts was lost after this computer's push came back: the
    // save that brought the line back kept, in this computer's table, that it showed so on the server.
    // Read back from that table, the line another computer changed over the server's text stays beside
    // this computer's version. The fact never leaves this computer (a shared table lacks it), a line
    // changed to a text the server never showed keeps none, and where the record that held the
    // server's text is kept (its earlier texts rolled past it) they tell: the line is replaced.
    const QString line = u"Accused arrested on 3 May"_s, there = line + u" (there)"_s;
    const QString hereThere = line + u" (here) (there)"_s;
    enum class Here { ChangedBack, DeletedBack, Changed };
    const struct {
        const char* name;
        Here here;
        bool shared;        // the table as it leaves this computer
        quint64 generation; // the record's when the text arrives (the fact's: 7)
        QString theirs;
        QStringList merged;
    } cases[] = {
        {"changed and changed back", Here::ChangedBack, false, 8, there, {line, there}},
        {"deleted and brought back", Here::DeletedBack, false, 8, there, {line, there}},
        // Typed on this computer's version: made knowing it (a text keeping none of it would be kept
        // beside it by another rule, fact or none).
        {"changed", Here::Changed, false, 8, hereThere, {hereThere}},
        {"changed and changed back, the table as it leaves", Here::ChangedBack, true, 8, there, {there}},
        {"changed and changed back, the record kept", Here::ChangedBack, false, 7, there, {there}},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(1, {line});
        const MergeableText earlier = d[0].text;
        if (c.here == Here::DeletedBack)
            d[0].remove(0);
        else
            d[0].change(0, line + u" (here)"_s);
        const QList<Paragraph> from = d[0].text.paragraphs();
        if (c.here == Here::ChangedBack)
            d[0].change(0, line);
        else if (c.here == Here::DeletedBack)
            d[0].edit([&](QList<Paragraph>& p) { p.insert(0, paragraph(1, line)); });
        d[0].text.keepBroughtBack(from, {earlier}, d[0].replica, 7);
        const QByteArray table = d[0].text.encode();
        const std::optional<MergeableText> local =
            MergeableText::decode(c.shared ? MergeableText::shared(table) : table, d[0].text.paragraphs());
        ASSERT_TRUE(local) << c.name;
        EXPECT_TRUE(*local == d[0].text) << c.name;
        const std::optional<MergeableText> server =
            MergeableText::decode(MergeableText::shared(table), d[0].text.paragraphs());
        ASSERT_TRUE(server) << c.name;
        const MergeableText::Guess guess = MergeableText::guessed(
            {ParagraphContent::plain(c.theirs)}, &*server, *local, {}, d[0].replica, 5, 1, {}, c.generation);
        const bool both = c.merged.size() == 2;
        EXPECT_EQ(guess.twoVersions, both) << c.name;
        EXPECT_EQ(guess.answer, both) << c.name;
        MergeableText merged = *local;
        merged.merge(guess.text);
        EXPECT_EQ(sorted(texts(merged)), sorted(c.merged)) << c.name;
    }
}

TEST(MergeableText, ALineShownAsBeforeThisComputersChangeIsNotReadAsChangedIntoAnother) {
    // This computer rewrote a line and pushed it; a text without facts arrives that shows the line as
    // the server's earlier text had it, and a new line that reads mostly as this computer's version.
    // Its writer had not seen this computer's version (nobody else takes it back): it stays, answered,
    // and the new line is new, also where the record no longer holds that earlier text (it keeps the
    // last few): the line as this computer's version was made over tells the same. Another computer's
    // version shown so may have been taken back there.
    const QString before = u"[0.2] Accused arrested on 3 May"_s, rewritten = u"[0.3] rewritten evidence"_s,
                  typed = u"[1.6] evidence"_s;
    const struct {
        const char* name;
        bool changedHere;
        bool earlierKnown;
        QStringList merged; // in any order
        bool answer;
    } cases[] = {
        {"changed here", true, true, {rewritten, typed}, true},
        {"changed here, the earlier text no longer known", true, false, {rewritten, typed}, true},
        {"changed elsewhere", false, true, {before, typed}, false},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(2, {before});
        const MergeableText earlier = d[0].text;
        Device& writer = d[c.changedHere ? 0 : 1];
        writer.change(0, rewritten);
        d[0].text.merge(writer.text);
        const MergeableText server = d[0].text;
        const QList<ParagraphContent> text{ParagraphContent::plain(typed), ParagraphContent::plain(before)};
        const MergeableText::Guess guess =
            MergeableText::guessed(text, &server, d[0].text, {}, d[0].replica, 5, 1,
                                   c.earlierKnown ? QList<MergeableText>{earlier} : QList<MergeableText>{});
        EXPECT_EQ(guess.answer, c.answer) << c.name;
        MergeableText merged = d[0].text;
        merged.merge(guess.text);
        EXPECT_EQ(sorted(texts(merged)), sorted(c.merged)) << c.name;
    }
}

TEST(MergeableText, ALineChangedFromWhatThisComputersChangeWasMadeOverIsMadeOverThatToo) {
    // A computer joined a line into the card's first and pushed it; a text without facts arrives (its
    // version higher: that proves nothing) showing that line changed from what the join was made over,
    // keeping nothing of the join. Its writer changed the line as it was, never having seen the join:
    // both changes stand (merged where apart, else both versions, said), answered. A text that typed on
    // the join, or a change of a line another computer joined, replaces it. One that typed on a second
    // version shown beside the join replaces that version only.
    const QString line = u"[0.2] Accused arrested on 3 May at Pune"_s, typed = u"[1.1] a"_s,
                  joined = line + typed, changed = line + u" (d0 3)"_s;
    const struct {
        const char* name;
        bool joinedHere;
        bool changedThereSeen; // this computer took in the other's change of the line: a second version
        QString text;          // the text's one line
        QStringList merged;    // in any order
        bool answer;
    } cases[] = {
        {"joined here, changed at the same place", true, false, changed, {joined, changed}, true},
        {"joined here, changed apart",
         true,
         false,
         u"[0.2] Accused arrested on 3 June at Pune"_s,
         {u"[0.2] Accused arrested on 3 June at Pune[1.1] a"_s},
         true},
        {"joined here, typed on there", true, false, joined + u"pplicant"_s, {joined + u"pplicant"_s}, false},
        {"joined elsewhere", false, false, changed, {changed}, false},
        {"joined here, the change there shown beside it and typed on there",
         true,
         true,
         changed + u" bail"_s,
         {joined, changed + u" bail"_s},
         true},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(2, {line, typed});
        Device& joiner = d[c.joinedHere ? 0 : 1];
        joiner.join(1);
        d[0].text.merge(joiner.text);
        if (c.changedThereSeen) {
            d[1].change(0, changed);
            d[0].text.merge(d[1].text);
            ASSERT_EQ(texts(d[0].text), (QStringList{joined, changed})) << c.name;
        }
        const MergeableText server = d[0].text;
        const MergeableText::Guess guess = MergeableText::guessed({ParagraphContent::plain(c.text)}, &server,
                                                                  d[0].text, {}, d[0].replica, 5);
        EXPECT_EQ(guess.answer, c.answer) << c.name;
        MergeableText merged = d[0].text;
        merged.merge(guess.text);
        EXPECT_EQ(sorted(texts(merged)), sorted(c.merged)) << c.name;
    }
}

TEST(MergeableText, ALineMovedByATextWithoutFactsStaysThisComputersOwn) {
    // This computer typed B, C and D and pushed them; texts without facts arrive in turn. One that
    // shows B elsewhere moves it, made anew; it is still this computer's line: a later text that lacks
    // it (its writer never saw it) keeps it, answered, as before the move. A second move makes it anew
    // again, never under the identity the text sent before held it under, which the first move deleted
    // here.
    const auto plain = [](const QStringList& lines) {
        QList<ParagraphContent> out;
        for (const QString& l : lines)
            out.append(ParagraphContent::plain(l));
        return out;
    };
    const struct {
        const char* name;
        QList<QStringList> arriving; // after the first, each written over the one before
        QStringList merged;          // in any order
        bool answer;                 // to the last
    } cases[] = {
        {"moved, then lacking",
         {{u"A"_s, u"C"_s, u"D"_s, u"B"_s}, {u"A"_s, u"Z"_s}},
         {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"Z"_s},
         true},
        {"moved twice",
         {{u"A"_s, u"C"_s, u"D"_s, u"B"_s}, {u"B"_s, u"A"_s, u"C"_s, u"D"_s}},
         {u"A"_s, u"B"_s, u"C"_s, u"D"_s},
         false},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(1, {u"A"_s});
        d[0].insert(1, u"B"_s);
        d[0].insert(2, u"C"_s);
        d[0].insert(3, u"D"_s);
        const MergeableText sent = d[0].text;
        MergeableText server = d[0].text;
        MergeableText::Guess guess;
        for (qsizetype i = 0; i < c.arriving.size(); ++i) {
            guess =
                MergeableText::guessed(plain(c.arriving[i]), &server, d[0].text, {sent}, d[0].replica, 5 + i);
            d[0].text.merge(guess.text);
            server = guess.text;
        }
        EXPECT_EQ(sorted(texts(d[0].text)), sorted(c.merged)) << c.name;
        EXPECT_EQ(guess.answer, c.answer) << c.name;
    }
}

// A line this computer wrote again with the same words after the server's text as known here (an undo
// of its deletion, a change taken back), not pushed yet, that a text without facts shows in another
// order: it moves there once. The version written here is the line moved, so it leaves with the
// server's; left standing, it showed the line twice.
TEST(MergeableText, ALineWrittenAgainHereThatATextWithoutFactsMovesShowsOnce) {
    const struct {
        const char* name;
        std::function<void(Device&)> again;
    } writings[] = {
        {"deleted and brought back by an undo",
         [](Device& d) {
             const QList<Paragraph> shown = d.text.paragraphs();
             d.remove(1);
             d.text.save(d.text.paragraphs(), shown, d.replica);
         }},
        {"changed and changed back",
         [](Device& d) {
             d.change(1, u"B (here)"_s);
             d.change(1, u"B"_s);
         }},
    };
    const QStringList arriving[] = {{u"A"_s, u"C"_s, u"D"_s, u"B"_s}, {u"B"_s, u"A"_s, u"C"_s, u"D"_s}};
    for (const auto& w : writings)
        for (const size_t typist : {0, 1})
            for (const QStringList& text : arriving) {
                std::vector<Device> d = devices(2, {u"A"_s});
                d[typist].insert(1, u"B"_s);
                d[typist].insert(2, u"C"_s);
                d[typist].insert(3, u"D"_s);
                d[0].text.merge(d[typist].text);
                // The server's text as known here: B typed here or taken in from the other computer.
                const MergeableText server = d[0].text;
                w.again(d[0]);
                ASSERT_EQ(texts(d[0].text), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s})) << w.name;
                QList<ParagraphContent> contents;
                for (const QString& s : text)
                    contents.append(ParagraphContent::plain(s));
                const MergeableText::Guess guess =
                    MergeableText::guessed(contents, &server, d[0].text, {}, d[0].replica, 5, 1);
                d[0].text.merge(guess.text);
                EXPECT_EQ(texts(d[0].text).join(u" | ").toStdString(), text.join(u" | ").toStdString())
                    << w.name << (typist ? " (typed on the other)" : " (typed here)");
            }
}

TEST(MergeableText, AChangeGuessedOverALineTypedOnHereStaysBesideIt) {
    // A text without facts whose line reads as a change of one of the server's (most of it kept at its
    // ends) while this computer typed on that line since: the change is a guess (a join carried the line
    // into another, or a new line shares its end), so it stays beside this computer's version, said,
    // rather than being merged with it into a text nobody typed. Not typed on here, it is the change.
    const QString second = u"[0.8] c"_s, line = u"[0.9] the to"_s,
                  joined = u"[1.1] appli[0.8] c[0.9] the to"_s, custody = u"[2.4] custody un"_s,
                  newLine = u"[1.2] not evidence custody un"_s;
    const struct {
        const char* name;
        QStringList start;
        QString typedHere;  // over the server's last line; empty: none
        QString text;       // the text's one line
        QStringList merged; // in any order
    } cases[] = {
        {"a join, typed on here", {second, line}, line + u" heari"_s, joined, {joined, line + u" heari"_s}},
        {"a join", {second, line}, {}, joined, {joined}},
        {"a new line sharing its end, typed on here",
         {custody},
         custody + u"dertak"_s,
         newLine,
         {newLine, custody + u"dertak"_s}},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(2, c.start);
        Device& here = d[1];
        const MergeableText server = here.text;
        if (!c.typedHere.isEmpty())
            here.change(c.start.size() - 1, c.typedHere);
        const MergeableText::Guess guess = MergeableText::guessed({ParagraphContent::plain(c.text)}, &server,
                                                                  here.text, {}, here.replica, 5);
        MergeableText merged = here.text;
        const qsizetype twins = merged.merge(guess.text);
        EXPECT_EQ(sorted(texts(merged)), sorted(c.merged)) << c.name;
        EXPECT_EQ(twins > 0 || guess.twoVersions, c.merged.size() > 1) << c.name << ": said";
    }
}

TEST(MergeableText, ATextWithoutFactsThatArrivesAgainIsTakenAgain) {
    // Another computer's text arrives; this one deletes a line of it; the other, never having seen the
    // deletion, sends the very same text again: the line shows again (its writer typed or kept it), as
    // it does on every computer that takes that arrival in, never swallowed by the first arrival's guess.
    std::vector<Device> d = devices(1, {u"A"_s});
    const QList<ParagraphContent> text{ParagraphContent::plain(u"A"_s), ParagraphContent::plain(u"L"_s)};
    const MergeableText before = d[0].text;
    d[0].text.merge(MergeableText::guessed(text, &before, d[0].text, {}, d[0].replica, 5, 1).text);
    ASSERT_EQ(texts(d[0].text), (QStringList{u"A"_s, u"L"_s}));
    d[0].remove(1);
    const MergeableText sent = d[0].text;
    const MergeableText::Guess again = MergeableText::guessed(text, &sent, d[0].text, {}, d[0].replica, 5, 2);
    EXPECT_EQ(again.text, MergeableText::guessed(text, &sent, d[0].text, {}, 0x77, 5, 2).text)
        << "alike on every computer that held the same";
    d[0].text.merge(again.text);
    EXPECT_EQ(texts(d[0].text), (QStringList{u"A"_s, u"L"_s}));
}

TEST(MergeableText, ALineOfATextWithoutFactsStandsRightAfterTheLineBeforeIt) {
    // The text shows a new line between two this computer holds, the one after it typed here later than
    // the server's text as known here (or with no server's text known: the record was lost). The new
    // line stands where the text shows it, not after what was typed here after the line before it.
    const struct {
        const char* name;
        bool serverKnown;
    } cases[] = {
        {"over the server's text as known here", true},
        {"with no server's text known", false},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(1, {u"Facts"_s});
        const MergeableText server = d[0].text;
        d[0].insert(1, u"Prayer"_s);
        d[0].insert(1, u"Grounds for bail"_s);
        ASSERT_EQ(texts(d[0].text), (QStringList{u"Facts"_s, u"Grounds for bail"_s, u"Prayer"_s}));
        const QList<ParagraphContent> text{
            ParagraphContent::plain(u"Facts"_s), ParagraphContent::plain(u"pasted"_s),
            ParagraphContent::plain(u"Grounds for bail"_s), ParagraphContent::plain(u"Prayer"_s)};
        d[0].text.merge(
            MergeableText::guessed(text, c.serverKnown ? &server : nullptr, d[0].text, {}, d[0].replica, 5)
                .text);
        EXPECT_EQ(texts(d[0].text),
                  (QStringList{u"Facts"_s, u"pasted"_s, u"Grounds for bail"_s, u"Prayer"_s}))
            << c.name;
    }
}

TEST(MergeableText, ALineOfATextWithoutFactsTypedAfterALineItDoesNotShowStaysInItsPlace) {
    // This computer typed "bail" after "evidence", and the record is lost. A text arrives that does not
    // show that "evidence" as held here: the server's text as guessed shows "bail" where the text does,
    // and a later text showing it there again leaves it as it is (a line read as moved would be made
    // anew there, leaving what was typed after it behind).
    const struct {
        const char* name;
        QString evidenceHere; // "evidence" as this computer shows it when the text arrives, or none
    } cases[] = {
        {"the line before it changed here since", u"evidence (here)"_s},
        {"the line before it lacked in the text", QString()},
    };
    const QStringList start{u"Facts"_s, u"Grounds"_s, u"Prayer"_s};
    for (const auto& c : cases) {
        std::vector<Device> d = devices(1, start);
        d[0].insert(3, u"evidence"_s);
        d[0].insert(4, u"bail"_s);
        d[0].insert(5, u"surety"_s);
        if (!c.evidenceHere.isEmpty())
            d[0].change(3, c.evidenceHere);
        const ParagraphId bail = d[0].text.paragraphs()[4].id;
        QStringList shown = start;
        if (!c.evidenceHere.isEmpty())
            shown.append(u"evidence"_s);
        shown << u"bail"_s << u"surety"_s;
        QList<ParagraphContent> text;
        for (const QString& line : std::as_const(shown))
            text.append(ParagraphContent::plain(line));
        const MergeableText::Guess first =
            MergeableText::guessed(text, nullptr, d[0].text, {}, d[0].replica, 5);
        EXPECT_EQ(texts(first.text), shown) << c.name;
        d[0].text.merge(first.text);

        text.append(ParagraphContent::plain(u"Order"_s));
        d[0].text.merge(MergeableText::guessed(text, &first.text, d[0].text, {}, d[0].replica, 6, 1).text);
        QStringList expected = start;
        expected << u"evidence"_s << c.evidenceHere << u"bail"_s << u"surety"_s << u"Order"_s;
        expected.removeAll(QString());
        EXPECT_EQ(texts(d[0].text), expected) << c.name;
        EXPECT_EQ(d[0].text.paragraphs()[expected.indexOf(u"bail"_s)].id, bail) << c.name;
    }
}

TEST(MergeableText, ATextWithoutFactsNeverDoublesAParagraphAndSaysWhereTwoVersionsMayStand) {
    const QString line = u"Accused arrested on 3 May"_s,
                  joined = u"Accused arrested on 3 May, bail refused"_s;
    const struct {
        const char* name;
        QStringList held;   // this computer's text, every paragraph its own
        bool serverKnown;   // the server held `held` as far as this computer knows
        QStringList text;   // the text that arrives without facts
        QStringList merged; // what this computer shows then, in any order
        bool twoVersions;
        // The last held line as changed here before the server held it (its version before is `held`'s).
        QString changed{};
    } cases[] = {
        {"the server's paragraphs in another order (computers that guessed the order apart)",
         {u"A"_s, u"B"_s, u"C"_s},
         true,
         {u"A"_s, u"C"_s, u"B"_s},
         {u"A"_s, u"B"_s, u"C"_s},
         false},
        {"a line changed elsewhere, nothing known of the server",
         {line},
         false,
         {joined},
         {line, joined},
         true},
        {"both versions of a line in the text, one of them known",
         {joined},
         true,
         {line, joined},
         {line, joined},
         true},
        {"a line unlike any other, nothing known of the server",
         {u"A"_s},
         false,
         {u"A"_s, u"Z"_s},
         {u"A"_s, u"Z"_s},
         false},
        // Each typed on at the end of the same short line: the two read apart, each as that line.
        {"another version of a line changed here, beside it",
         {u"Bail"_s},
         true,
         {u"Bail (refused here)"_s, u"Bail granted on 3 May"_s},
         {u"Bail (refused here)"_s, u"Bail granted on 3 May"_s},
         true,
         u"Bail (refused here)"_s},
        {"a line split here: its second part is no other version",
         {u"Bail granted on 3 May"_s},
         true,
         {u"Bail granted"_s, u" on 3 May"_s},
         {u"Bail granted"_s, u" on 3 May"_s},
         false,
         u"Bail granted"_s},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(1, c.held);
        if (!c.changed.isEmpty())
            d[0].change(c.held.size() - 1, c.changed);
        QList<ParagraphContent> text;
        for (const QString& t : c.text)
            text.append(ParagraphContent::plain(t));
        const MergeableText server = d[0].text;
        const MergeableText::Guess guess =
            MergeableText::guessed(text, c.serverKnown ? &server : nullptr, d[0].text, {}, d[0].replica, 5);
        MergeableText merged = d[0].text;
        merged.merge(guess.text);
        EXPECT_EQ(sorted(texts(merged)), sorted(c.merged)) << c.name;
        EXPECT_EQ(guess.twoVersions, c.twoVersions) << c.name;
    }
}

// A line typed on here over several saves, changed elsewhere as an earlier text of the server showed it
// (or a text sent from here): the other's version, a new line in a text without facts, reads as
// neither the line nor what it read before its last save, yet is a second version of it.
TEST(MergeableText, ANewLineReadingAsWhatALineTypedOnHereReadEarlierIsSaidAsASecondVersion) {
    const struct {
        const char* name;
        bool inEarlier; // the line as it was shown by an earlier text of the server
        bool inSent;    // ... by a text sent from here
        QString line;   // the new line in the text
        bool twoVersions;
    } cases[] = {
        {"changed elsewhere as the server's earlier text showed it", true, false, u"Bail (refused)"_s, true},
        {"changed elsewhere as a text sent from here showed it", false, true, u"Bail (refused)"_s, true},
        {"a line unlike what the line read", true, true, u"Prayer"_s, false},
        {"nothing known of the line as it was", false, false, u"Bail (refused)"_s, false},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(1, {u"Facts"_s, u"Bail"_s});
        const MergeableText before = d[0].text;
        d[0].change(1, u"Bail gran"_s);
        d[0].change(1, u"Bail granted on 3 May"_s);
        const MergeableText server = d[0].text;
        const QList<ParagraphContent> text{ParagraphContent::plain(u"Facts"_s),
                                           ParagraphContent::plain(c.line),
                                           ParagraphContent::plain(u"Bail granted on 3 May"_s)};
        const MergeableText::Guess guess = MergeableText::guessed(
            text, &server, d[0].text, c.inSent ? QList{before} : QList<MergeableText>{}, d[0].replica, 5, 0,
            c.inEarlier ? QList{before} : QList<MergeableText>{});
        MergeableText merged = d[0].text;
        merged.merge(guess.text);
        EXPECT_EQ(sorted(texts(merged)), sorted({u"Facts"_s, c.line, u"Bail granted on 3 May"_s})) << c.name;
        EXPECT_EQ(guess.twoVersions, c.twoVersions) << c.name;
    }
}

} // namespace

// Two lines of this computer with the same text, one lacking in a text without facts: its writer may
// never have seen the second, which stays and goes back, as any line of this computer's would.
TEST(MergeableText, ALineTypedTwiceHereThatATextHoldsOnceStaysTwice) {
    std::vector<Device> d = devices(2, {u"A"_s});
    d[0].insert(1, u"x"_s);
    d[0].insert(2, u"x"_s);
    const MergeableText server = d[0].text;
    const QList<ParagraphContent> text{ParagraphContent::plain(u"A"_s), ParagraphContent::plain(u"x"_s)};
    const MergeableText::Guess own = MergeableText::guessed(text, &server, d[0].text, {}, d[0].replica, 5);
    EXPECT_TRUE(own.answer);
    MergeableText kept = d[0].text;
    kept.merge(own.text);
    EXPECT_EQ(texts(kept), (QStringList{u"A"_s, u"x"_s, u"x"_s}));
}

// Two versions of a line kept side by side, and a text without facts that shows both as they are: the
// second stays the twin it is rather than a paragraph of its own beside it.
TEST(MergeableText, ATextWithoutFactsShowingBothVersionsOfALineKeepsThemOnce) {
    std::vector<Device> d = devices(2, {u"A"_s, u"B"_s});
    d[0].change(0, u"A changed here"_s);
    d[1].change(0, u"A changed there"_s);
    exchange(d[0], d[1]);
    ASSERT_EQ(d[0].text.twinCount(), 1);
    const QStringList shown = texts(d[0].text);
    QList<ParagraphContent> text;
    for (const QString& t : shown)
        text.append(ParagraphContent::plain(t));
    const MergeableText server = d[0].text;
    MergeableText merged = d[0].text;
    merged.merge(MergeableText::guessed(text, &server, d[0].text, {}, 0x99, 5).text);
    EXPECT_EQ(texts(merged), shown);
}

// Without facts each computer guesses the other's version of a line apart, so two of them may show the
// two versions in opposite orders; neither then has anything to push, and they would stay apart. A text
// that shows the second version away from its paragraph places it where the text does, once, with
// nothing to answer. Still this computer's own where it wrote it: a later text lacking it keeps it.
TEST(MergeableText, ATextWithoutFactsShowingASecondVersionElsewhereIsShownInItsOrder) {
    // Stand-ins in the table for the two versions: the one shown as the paragraph here, and its twin.
    const QString first = u"(first)"_s, second = u"(second)"_s;
    const struct {
        const char* name;
        QStringList text;
    } cases[] = {
        {"the two versions in the other order", {second, first, u"B"_s}},
        {"the second version after the next line", {first, u"B"_s, second}},
        {"the second version first", {second, u"B"_s, first}},
    };
    for (const auto& c : cases)
        for (size_t k = 0; k < 2; ++k) {
            std::vector<Device> d = devices(2, {u"A"_s, u"B"_s});
            d[0].change(0, u"A changed here"_s);
            d[1].change(0, u"A changed there"_s);
            exchange(d[0], d[1]);
            ASSERT_EQ(d[0].text.twinCount(), 1);
            Device& reader = d[k];
            const QList<Paragraph> before = reader.text.paragraphs();
            const bool ownTwin = !reader.text.showsWrittenBy(before[0].id, reader.replica);
            const QString twin = before[1].content.text;
            QStringList text;
            for (const QString& s : c.text)
                text.append(s == first ? before[0].content.text : s == second ? twin : s);
            QList<ParagraphContent> contents;
            for (const QString& s : text)
                contents.append(ParagraphContent::plain(s));
            const MergeableText server = reader.text;
            const MergeableText::Guess guess =
                MergeableText::guessed(contents, &server, reader.text, {}, reader.replica, 5, 1);
            reader.text.merge(guess.text);
            const std::string name = std::string(c.name) + (k ? " (on the second)" : " (on the first)");
            EXPECT_EQ(texts(reader.text), text) << name;
            EXPECT_TRUE(reader.text.isWithin(guess.text)) << name << ": nothing to answer";

            // Then a text lacking the version that was the second, from a writer that never saw it.
            QList<ParagraphContent> lacking;
            for (const QString& s : text)
                if (s != twin)
                    lacking.append(ParagraphContent::plain(s));
            const MergeableText::Guess later =
                MergeableText::guessed(lacking, &guess.text, reader.text, {}, reader.replica, 6, 2);
            reader.text.merge(later.text);
            EXPECT_EQ(texts(reader.text).contains(twin), ownTwin) << name << ": kept only where written here";
            EXPECT_EQ(later.answer, ownTwin) << name;
        }
}

// A second version shown here that the server's text as known here lacks (the record was lost, or the
// version came from a guess here), read in a text without facts: it is that version, shown once, in the
// text's order, never a new line beside it, whichever computer's version shows as the line.
TEST(MergeableText, ATextWithoutFactsShowingASecondVersionHeldOnlyHereShowsItOnce) {
    const QString first = u"(first)"_s, second = u"(second)"_s;
    const struct {
        const char* name;
        QStringList text;
    } cases[] = {
        {"as shown here", {first, second, u"B"_s}},
        {"the two versions in the other order", {second, first, u"B"_s}},
        {"the second version after the next line", {first, u"B"_s, second}},
    };
    for (const auto& c : cases)
        for (const bool serverKnown : {false, true})
            for (size_t k = 0; k < 2; ++k) {
                std::vector<Device> d = devices(2, {u"A"_s, u"B"_s});
                d[0].change(0, u"A changed here"_s);
                d[1].change(0, u"A changed there"_s);
                // The server's text as known here: this computer's own, before the other's version came.
                const std::vector<Device> own = d;
                exchange(d[0], d[1]);
                ASSERT_EQ(d[0].text.twinCount(), 1);
                Device& reader = d[k];
                const QList<Paragraph> before = reader.text.paragraphs();
                QStringList text;
                for (const QString& s : c.text)
                    text.append(s == first    ? before[0].content.text
                                : s == second ? before[1].content.text
                                              : s);
                QList<ParagraphContent> contents;
                for (const QString& s : text)
                    contents.append(ParagraphContent::plain(s));
                const MergeableText::Guess guess = MergeableText::guessed(
                    contents, serverKnown ? &own[k].text : nullptr, reader.text, {}, reader.replica, 5, 1);
                reader.text.merge(guess.text);
                EXPECT_EQ(texts(reader.text).join(u" | ").toStdString(), text.join(u" | ").toStdString())
                    << c.name << (serverKnown ? " (over this computer's text)" : " (over none)")
                    << (k ? " (on the second)" : " (on the first)");
            }
}

namespace {

// Two computers each changed line A, so both hold two versions of it; computer `k` reads a text without
// facts, `shown(first, second)` of what the two versions read (the one shown first, the second).
struct TwinsRead {
    QString first, second;
    bool ownTwin = false; // the second version is the reader's own
    QStringList text;
    bool answer = false;
};
TwinsRead readTwinsWithoutFacts(size_t k,
                                const std::function<QStringList(const QString&, const QString&)>& shown) {
    std::vector<Device> d = devices(2, {u"A"_s, u"B"_s});
    d[0].change(0, u"A changed here"_s);
    d[1].change(0, u"A changed there"_s);
    exchange(d[0], d[1]);
    Device& reader = d[k];
    const QList<Paragraph> before = reader.text.paragraphs();
    EXPECT_EQ(reader.text.twinOf(before[1].id), before[0].id);
    TwinsRead read{.first = before[0].content.text,
                   .second = before[1].content.text,
                   .ownTwin = !reader.text.showsWrittenBy(before[0].id, reader.replica)};
    QList<ParagraphContent> contents;
    for (const QString& s : shown(read.first, read.second))
        contents.append(ParagraphContent::plain(s));
    const MergeableText server = reader.text;
    const MergeableText::Guess guess =
        MergeableText::guessed(contents, &server, reader.text, {}, reader.replica, 5, 1);
    reader.text.merge(guess.text);
    read.text = texts(reader.text);
    read.answer = guess.answer;
    return read;
}

} // namespace

// Two versions of a line stand on both computers; a text without facts that shows the paragraph but
// lacks the second version, or shows it changed, was written by a computer that had it to read (the
// server's text showed it): it deleted or changed it, as it would a paragraph, unless this computer
// wrote that version (the text's writer may never have seen it: it stays, answered).
TEST(MergeableText, ASecondVersionATextWithoutFactsLacksLeavesUnlessWrittenHere) {
    const QString first = u"(first)"_s, second = u"(second)"_s, changed = u"(second) more"_s;
    const struct {
        const char* name;
        QStringList text;
        QStringList expected;    // where the second version is another computer's
        QStringList expectedOwn; // where it is this computer's
    } cases[] = {
        {"the second version lacking", {first, u"B"_s}, {first, u"B"_s}, {first, second, u"B"_s}},
        {"the second version changed",
         {first, changed, u"B"_s},
         {first, changed, u"B"_s},
         {first, second, changed, u"B"_s}},
    };
    for (const auto& c : cases)
        for (size_t k = 0; k < 2; ++k) {
            const auto named = [&](const QStringList& list, const QString& a, const QString& b) {
                QStringList out;
                for (const QString& s : list)
                    out.append(s == first ? a : s == second ? b : s == changed ? b + u" more"_s : s);
                return out;
            };
            const TwinsRead read = readTwinsWithoutFacts(
                k, [&](const QString& a, const QString& b) { return named(c.text, a, b); });
            const std::string name = std::string(c.name) + (k ? " (on the second)" : " (on the first)");
            EXPECT_EQ(read.text, named(read.ownTwin ? c.expectedOwn : c.expected, read.first, read.second))
                << name;
            EXPECT_EQ(read.answer, read.ownTwin) << name;
        }
}

// Two versions of a line stand on both computers; a text without facts shows the version shown first
// changed (typed on, or a line joined into it). Its writer changed that version only: a second version
// it shows unchanged beside it stays, on either computer, and one it lacks leaves unless this computer
// wrote it (then it stays, answered), as where the line is unchanged.
TEST(MergeableText, ATextWithoutFactsChangingTheFirstOfTwoVersionsLeavesTheSecondAsItShowsIt) {
    const QString first = u"(first)"_s, second = u"(second)"_s, typed = u"(first) typed on"_s;
    const struct {
        const char* name;
        QStringList text;
        QStringList expected;    // where the second version is another computer's
        QStringList expectedOwn; // where it is this computer's
    } cases[] = {
        {"the second version beside it",
         {typed, second, u"B"_s},
         {typed, second, u"B"_s},
         {typed, second, u"B"_s}},
        {"the second version lacking", {typed, u"B"_s}, {typed, u"B"_s}, {typed, second, u"B"_s}},
    };
    for (const auto& c : cases)
        for (size_t k = 0; k < 2; ++k) {
            const auto named = [&](const QStringList& list, const QString& a, const QString& b) {
                QStringList out;
                for (const QString& s : list)
                    out.append(s == first ? a : s == second ? b : s == typed ? a + u" typed on"_s : s);
                return out;
            };
            const TwinsRead read = readTwinsWithoutFacts(
                k, [&](const QString& a, const QString& b) { return named(c.text, a, b); });
            const std::string name = std::string(c.name) + (k ? " (on the second)" : " (on the first)");
            EXPECT_EQ(read.text.join(u" | ").toStdString(),
                      named(read.ownTwin ? c.expectedOwn : c.expected, read.first, read.second)
                          .join(u" | ")
                          .toStdString())
                << name;
            EXPECT_EQ(read.answer, read.ownTwin && !c.text.contains(second)) << name;
        }
}

// A second version made a paragraph of its own here leaves its record in the paragraph it left, kept
// after an edit there. A text that then arrives without facts (changing, deleting or keeping either
// paragraph) is taken in, and the other computer, which went on typing into its version unaware, sends
// that: it goes on beside the paragraph made of its version, as it would with facts; nothing is lost,
// shown twice or brought back, and both computers show the same. The guess keeps that record too:
// taken in, it leaves nothing to answer (a text shown as the server holds it is not pushed again). A
// computer that holds nothing but the guessed text shows the same lines.
TEST(MergeableText, AVersionMadeAParagraphStaysFollowedWhenATextArrivesWithoutFacts) {
    const QString left = u"B one again"_s, made = u"B zero kept"_s, late = u"B zero more"_s;
    const struct {
        const char* name;
        QStringList text;     // as it arrives without facts
        bool own;             // the text's writer is this computer's own number
        QStringList expected; // here, once the late edit arrived
    } cases[] = {
        {"both as they were", {u"A"_s, left, made}, false, {u"A"_s, left, made, late}},
        {"the paragraph left changed",
         {u"A"_s, left + u" there"_s, made},
         false,
         {u"A"_s, left + u" there"_s, made, late}},
        {"the paragraph left deleted", {u"A"_s, made}, false, {u"A"_s, made, late}},
        {"the paragraph left deleted, written here", {u"A"_s, made}, true, {u"A"_s, left, made, late}},
        {"the paragraph made deleted", {u"A"_s, left}, false, {u"A"_s, left, late}},
        {"both changed",
         {u"A"_s, left + u" there"_s, made + u" there"_s},
         false,
         {u"A"_s, left + u" there"_s, made + u" there"_s, late}},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(2, {u"A"_s, u"B"_s});
        d[0].change(1, u"B zero"_s);
        d[1].change(1, u"B one"_s);
        d[1].text.merge(d[0].text);
        ASSERT_EQ(texts(d[1].text), (QStringList{u"A"_s, u"B one"_s, u"B zero"_s}));
        d[1].change(2, made);
        d[1].change(1, left);
        d[0].change(1, late);
        QList<ParagraphContent> text;
        for (const QString& s : c.text)
            text.append(ParagraphContent::plain(s));
        const MergeableText server = d[1].text;
        const MergeableText::Guess guess =
            MergeableText::guessed(text, &server, server, {}, c.own ? d[1].replica : 0x99, 5, 1);
        d[1].text.merge(guess.text);
        EXPECT_TRUE(d[1].text.isWithin(guess.text)) << c.name << ": nothing to answer";
        exchange(d[0], d[1]);
        EXPECT_EQ(texts(d[1].text), c.expected) << c.name;
        EXPECT_EQ(d[0].text, d[1].text) << c.name;
        const QList<Paragraph> shown = d[1].text.paragraphs();
        if (c.expected.contains(made) || c.expected.contains(made + u" there"_s))
            EXPECT_EQ(d[1].text.twinOf(shown.last().id), shown[shown.size() - 2].id)
                << c.name << ": a second version of the paragraph made";

        MergeableText guessedOnly = guess.text;
        guessedOnly.merge(d[0].text);
        if (!c.own)
            EXPECT_EQ(sorted(texts(guessedOnly)), sorted(c.expected))
                << c.name << ", holding only the guessed text";
    }
}

// A line of a text without facts read as the server's line changed keeps that line's identity and
// replaces this computer's version of it; read as another line, both stay, said so. Two short lines
// that differ inside a word are as likely two lines typed apart, and only the second reading keeps both.
TEST(MergeableText, ALineOfATextWithoutFactsReadsAsAChangeOnlyWhereWholeWordsAreKept) {
    const struct {
        const char* name;
        QString held; // this computer's line, as the server held it
        QString text; // the text's line in its place
        bool changed; // read as a change of the held line
    } cases[] = {
        {"another device's short line, a number of its tag apart", u"[1.1] h"_s, u"[2.1] h"_s, false},
        {"one word of a short line replaced by another", u"Exhibit A"_s, u"Exhibit B"_s, true},
        {"a letter inside the only word", u"Bail"_s, u"Ball"_s, false},
        {"a word in the middle of a line replaced", u"Accused arrested on 3 May"_s,
         u"Accused arrested on 4 May"_s, true},
        {"a line typed on at its end", u"C"_s, u"C (d0 3)"_s, true},
        {"a word inserted inside a short line", u"[1.1] h"_s, u"[1.1] not h"_s, true},
    };
    for (const auto& c : cases) {
        std::vector<Device> d = devices(1, {u"A"_s, c.held});
        const MergeableText server = d[0].text;
        const QList<ParagraphContent> text{ParagraphContent::plain(u"A"_s), ParagraphContent::plain(c.text)};
        const MergeableText::Guess guess =
            MergeableText::guessed(text, &server, d[0].text, {}, d[0].replica, 5);
        MergeableText merged = d[0].text;
        merged.merge(guess.text);
        if (c.changed) {
            EXPECT_EQ(texts(merged), (QStringList{u"A"_s, c.text})) << c.name;
            EXPECT_EQ(merged.paragraphs()[1].id, server.paragraphs()[1].id) << c.name;
        } else {
            EXPECT_EQ(sorted(texts(merged)), sorted({u"A"_s, c.held, c.text})) << c.name;
            EXPECT_TRUE(guess.twoVersions) << c.name;
            EXPECT_TRUE(guess.answer) << c.name;
        }
    }
}
