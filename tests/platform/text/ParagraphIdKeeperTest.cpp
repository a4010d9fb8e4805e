#include "text/ParagraphIdKeeper.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Paragraphs A, B, C … in order; in a case's text "|" is the caret, "[" and "]" a selection.
void load(QTextDocument& document, QString text) {
    document.clear();
    QTextCursor cursor(&document);
    const QStringList lines = text.remove(u'|').remove(u'[').remove(u']').split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(lines[i]);
        ParagraphIds::set(cursor, ParagraphId{quint64(0xA + i)});
    }
}

QTextCursor placed(QTextDocument& document, const QString& text) {
    QTextCursor cursor(&document);
    const qsizetype caret = text.indexOf(u'|');
    if (caret >= 0) {
        cursor.setPosition(int(caret));
        return cursor;
    }
    const qsizetype from = text.indexOf(u'['), to = text.indexOf(u']');
    cursor.setPosition(int(from));
    cursor.setPosition(int(to - 1), QTextCursor::KeepAnchor);
    return cursor;
}

// "text=A" for a paragraph holding the identity of the first paragraph, "text=+" for a new one.
// Also checks that every identity is there, unique, in the blocks and as the keeper has it.
QStringList described(const QTextDocument& document, const ParagraphIdKeeper& keeper) {
    QStringList out;
    QSet<quint64> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const ParagraphId id = ParagraphIds::of(block);
        EXPECT_FALSE(id.isNull()) << block.text().toStdString();
        EXPECT_FALSE(seen.contains(id.value)) << "twice: " << block.text().toStdString();
        EXPECT_EQ(keeper.idAt(block.blockNumber()), id) << block.text().toStdString();
        EXPECT_EQ(keeper.blockNumberOf(id), block.blockNumber());
        seen.insert(id.value);
        const bool old = id.value >= 0xA && id.value < 0xA + 26;
        out.append(block.text() + u'=' + (old ? QChar(u'A' + int(id.value - 0xA)) : u'+'));
    }
    EXPECT_EQ(keeper.paragraphCount(), document.blockCount());
    return out;
}

struct KeyCase {
    const char* name;
    const char* text;
    std::function<void(QWidget*)> edit;
    QStringList expected;
};

auto keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [=](QWidget* view) {
        QTest::keyClick(view, key, modifiers);
    };
}

auto typed(const char* text) {
    return [=](QWidget* view) {
        QTest::keyClicks(view, QString::fromUtf8(text));
    };
}

auto pasted(const char* text) {
    return [=](QWidget* view) {
        QApplication::clipboard()->setText(QString::fromUtf8(text));
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    };
}

const QList<KeyCase>& keyCases() {
    static const QList<KeyCase> cases = {
        {"Typing", "a|b\ncd", typed("x"), {u"axb=A"_s, u"cd=B"_s}},
        {"ReturnInTheMiddleLeftKeeps", "a|b\ncd", keys(Qt::Key_Return), {u"a=A"_s, u"b=+"_s, u"cd=B"_s}},
        {"ReturnAtTheStartTheEmptyOneIsNew",
         "ab\n|cd",
         keys(Qt::Key_Return),
         {u"ab=A"_s, u"=+"_s, u"cd=B"_s}},
        {"ReturnAtTheEnd", "ab|\ncd", keys(Qt::Key_Return), {u"ab=A"_s, u"=+"_s, u"cd=B"_s}},
        {"BackspaceJoinKeepsTheFirst", "ab\n|cd", keys(Qt::Key_Backspace), {u"abcd=A"_s}},
        {"DeleteJoinKeepsTheFirst", "ab|\ncd", keys(Qt::Key_Delete), {u"abcd=A"_s}},
        // The empty paragraph goes; the text below it stays the paragraph it was.
        {"AnEmptyParagraphJoinedAway", "\n|cd", keys(Qt::Key_Backspace), {u"cd=B"_s}},
        {"SelectAllAndTypeKeepsTheFirst", "[ab\ncd\nef]", typed("q"), {u"q=A"_s}},
        {"TypingOverParagraphsKeepsTheFirst", "a[b\ncd\ne]f", typed("q"), {u"aqf=A"_s}},
        {"AWholeParagraphTypedOver", "[ab\n]cd", typed("q"), {u"qcd=B"_s}},
        // The break between two paragraphs replaced by another: each part stays its paragraph.
        {"ReturnOverASelection", "a[b\nc]d", keys(Qt::Key_Return), {u"a=A"_s, u"d=B"_s}},
        {"PasteInTheMiddle", "a|b\ncd", pasted("x\ny"), {u"ax=A"_s, u"yb=+"_s, u"cd=B"_s}},
        {"PasteAtTheStart", "ab\n|cd", pasted("x\ny"), {u"ab=A"_s, u"x=+"_s, u"ycd=B"_s}},
        {"PasteAtTheEnd", "ab|\ncd", pasted("x\ny\n"), {u"abx=A"_s, u"y=+"_s, u"=+"_s, u"cd=B"_s}},
        {"CutAndPastedBackIsNew",
         "ab\n[cd\n]ef",
         [](QWidget* v) {
             QTest::keyClick(v, Qt::Key_X, Qt::ControlModifier);
             QTest::keyClick(v, Qt::Key_V, Qt::ControlModifier);
         },
         {u"ab=A"_s, u"cd=+"_s, u"ef=C"_s}},
    };
    return cases;
}

template <typename View> void runKeyCases() {
    for (const KeyCase& c : keyCases()) {
        View view;
        view.show();
        load(*view.document(), QString::fromUtf8(c.text));
        ParagraphIdKeeper keeper(view.document());
        view.setTextCursor(placed(*view.document(), QString::fromUtf8(c.text)));
        view.setFocus();
        c.edit(&view);
        EXPECT_EQ(described(*view.document(), keeper), c.expected)
            << c.name << " in a " << View::staticMetaObject.className();
    }
}

TEST(ParagraphIdKeeperTest, KeysTypedInATextViewFollowTheRules) {
    runKeyCases<QTextEdit>();
}

TEST(ParagraphIdKeeperTest, KeysTypedInAPlainTextViewFollowTheRules) {
    runKeyCases<QPlainTextEdit>();
}

// A view's own Return in an empty paragraph resets the paragraph's block format, identity and all,
// and makes no paragraph (Qt's way of ending a list); insertParagraphBreak() makes one there too.
TEST(ParagraphIdKeeperTest, AParagraphBreakInAnEmptyParagraphMakesANewOne) {
    QTextEdit view;
    load(*view.document(), u"ab\n"_s);
    ParagraphIdKeeper keeper(view.document());
    view.moveCursor(QTextCursor::End);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(described(*view.document(), keeper), (QStringList{u"ab=A"_s, u"=B"_s})) << "Qt's Return";

    QTextCursor cursor = view.textCursor();
    ParagraphIdKeeper::insertParagraphBreak(cursor);
    ParagraphIdKeeper::insertParagraphBreak(cursor);
    cursor.insertText(u"z"_s);
    EXPECT_EQ(described(*view.document(), keeper), (QStringList{u"ab=A"_s, u"=+"_s, u"=+"_s, u"z=B"_s}));
}

class KeeperFixture : public testing::Test {
protected:
    QTextDocument document;
    std::unique_ptr<ParagraphIdKeeper> keeper;

    void start(const char* text) {
        load(document, QString::fromUtf8(text));
        keeper = std::make_unique<ParagraphIdKeeper>(&document);
    }
    QStringList now() { return described(document, *keeper); }
    QTextCursor at(int block, int offset = 0) {
        QTextCursor cursor(&document);
        cursor.setPosition(document.findBlockByNumber(block).position() + offset);
        return cursor;
    }
};

TEST_F(KeeperFixture, CopiesOfParagraphsInsertedAsFragmentsAreNewParagraphs) {
    start("ab\ncd");
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    const QTextDocumentFragment copy = all.selection();
    QTextCursor end = at(1, 2);
    end.insertBlock();
    end.insertFragment(copy);
    EXPECT_EQ(now(), (QStringList{u"ab=A"_s, u"cd=B"_s, u"ab=+"_s, u"cd=+"_s}));
}

TEST_F(KeeperFixture, AChangeOfLookAcrossParagraphsKeepsEveryIdentity) {
    start("ab\ncd\nef");
    QTextCursor selection = at(0, 1);
    selection.setPosition(at(2, 1).position(), QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    selection.mergeCharFormat(bold);
    QTextBlockFormat indented;
    indented.setIndent(1);
    selection.mergeBlockFormat(indented);
    document.markContentsDirty(0, document.characterCount());
    EXPECT_EQ(now(), (QStringList{u"ab=A"_s, u"cd=B"_s, u"ef=C"_s}));
}

TEST_F(KeeperFixture, ParagraphsWithoutIdentitiesOrWithAnotherOnesGetNewOnes) {
    start("ab\ncd\nef");
    keeper.reset();
    QTextCursor second = at(1);
    ParagraphIds::set(second, ParagraphId{0xA});
    QTextCursor third = at(2);
    ParagraphIds::set(third, {});
    keeper = std::make_unique<ParagraphIdKeeper>(&document);
    EXPECT_EQ(now(), (QStringList{u"ab=A"_s, u"cd=+"_s, u"ef=+"_s}));

    document.setPlainText(u"x\ny"_s);
    EXPECT_EQ(now(), (QStringList{u"x=+"_s, u"y=+"_s}));
}

TEST_F(KeeperFixture, CarriedIdentitiesAreKeptOnlyWhenNoOtherParagraphHoldsThem) {
    start("ab\ncd");
    keeper->carrying([&] {
        QTextCursor cursor = at(1, 2);
        cursor.beginEditBlock();
        QTextBlockFormat restored;
        restored.setProperty(ParagraphIds::kProperty, QString::fromLatin1(ParagraphId{0xC}.toHex()));
        cursor.insertBlock(restored);
        cursor.insertText(u"ef"_s);
        QTextBlockFormat taken;
        taken.setProperty(ParagraphIds::kProperty, QString::fromLatin1(ParagraphId{0xA}.toHex()));
        cursor.insertBlock(taken);
        cursor.insertText(u"gh"_s);
        cursor.endEditBlock();
    });
    EXPECT_EQ(now(), (QStringList{u"ab=A"_s, u"cd=B"_s, u"ef=C"_s, u"gh=+"_s}));
}

// The keeper's writes join the edit they follow: Qt's undo takes back a Return with the new
// paragraph's identity in one step (the split paragraph keeps its own).
TEST_F(KeeperFixture, QtsOwnUndoAndRedoTakeBackAndRedoTheIdentitiesWithTheEdit) {
    start("ab\ncd");
    QTextCursor cursor = at(0, 1);
    cursor.insertBlock();
    const QStringList split = now();
    ASSERT_EQ(split, (QStringList{u"a=A"_s, u"b=+"_s, u"cd=B"_s}));
    document.undo();
    EXPECT_EQ(now(), (QStringList{u"ab=A"_s, u"cd=B"_s}));
    document.redo();
    EXPECT_EQ(now(), split);
}

// A listener of the view's own change signal, which the document tells before the keeper, reads
// settled identities once it asks for them.
TEST(ParagraphIdKeeperTest, AListenerThatSettlesFirstNeverSeesTwoParagraphsWithOneIdentity) {
    QTextEdit view;
    load(*view.document(), u"ab"_s);
    ParagraphIdKeeper keeper(view.document());
    int checked = 0;
    QObject::connect(&view, &QTextEdit::textChanged, [&] {
        keeper.settle();
        QSet<quint64> seen;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            seen.insert(ParagraphIds::of(block).value);
        EXPECT_EQ(seen.size(), view.document()->blockCount());
        ++checked;
    });
    view.moveCursor(QTextCursor::End);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_GE(checked, 1);
}

TEST_F(KeeperFixture, EachChangeNamesTheParagraphsItReplacedAndTheOnesNowThere) {
    start("ab\ncd\nef");
    QList<ParagraphIdKeeper::Change> changes;
    QObject::connect(keeper.get(), &ParagraphIdKeeper::changed,
                     [&](const ParagraphIdKeeper::Change& change) { changes.append(change); });
    at(1, 1).insertText(u"x"_s);
    QTextCursor join = at(1, 3);
    join.deleteChar();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].first, 1);
    EXPECT_EQ(changes[0].count, 1);
    EXPECT_EQ(changes[0].before, QList<ParagraphId>{ParagraphId{0xB}});
    EXPECT_EQ(changes[1].first, 1);
    EXPECT_EQ(changes[1].count, 1);
    EXPECT_EQ(changes[1].before, (QList<ParagraphId>{ParagraphId{0xB}, ParagraphId{0xC}}));
}

} // namespace
