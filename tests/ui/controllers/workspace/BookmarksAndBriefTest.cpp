/*
 * Checks bookmarks and the brief in WorkspaceController. Bookmarks are added, listed and renamed.
 * saveBrief must create or edit a single brief across several cases: a brief in document space,
 * briefs from two devices, a brief deleted remotely, saves made before the store has loaded, and
 * saves over long text. tick() advances the clock between steps so that versions and update times
 * differ. Results are read back through brief(), briefRichText(), the outbox and the snapshot on
 * disk.
 */
#include "WorkspaceTestSupport.h"
#include "rtf/RtfWriter.h"
#include "workspace/FreeText.h"

#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

class BookmarksAndBrief : public WorkspaceTest {};

// bookmarks() sorts by page index across documents, while bookmarks(doc) keeps only that document
// and an unknown id gives none. For example, pages 5, 0, 3, 4 and 4 list as 0, 3, 4, 4, 5.
TEST_F(BookmarksAndBrief, BookmarksListInPageOrderAcrossDocuments) {
    auto ws = loaded();
    const auto b5 = await(ws->addBookmark(docA, 5, QStringLiteral("five")));
    const auto b0 = await(ws->addBookmark(docB, 0, QStringLiteral("zero")));
    const auto b3 = await(ws->addBookmark(docA, 3, QString()));
    const auto b4 = await(ws->addBookmark(docB, 4, QStringLiteral("four")));
    const auto again = await(ws->addBookmark(docB, 4, QStringLiteral("four")));

    EXPECT_EQ(b3.text, QString()) << "an empty title stays empty text";
    EXPECT_EQ(b5.kind, WorkspaceObjectKind::bookmark);
    EXPECT_EQ(b5.coordSpace, CoordSpace::document);
    EXPECT_EQ(b5.anchors, QList<WorkspaceAnchor>{pageAnchor(docA, 5)});
    EXPECT_EQ(b5.version, 1);
    EXPECT_NE(b4.id, again.id) << "no duplicate check";

    QList<qint64> pages;
    for (const auto& b : ws->bookmarks())
        pages.append(b.anchors[0].pageIndex);
    EXPECT_EQ(pages, (QList<qint64>{0, 3, 4, 4, 5}));

    const auto inA = ws->bookmarks(docA);
    ASSERT_EQ(inA.size(), 2);
    EXPECT_EQ(inA[0].id, b3.id);
    EXPECT_EQ(inA[1].id, b5.id);
    EXPECT_TRUE(ws->bookmarks(QUuid::createUuid()).isEmpty());
    EXPECT_EQ(b0.text, QStringLiteral("zero"));
}

// Renaming to an empty title keeps the text present but empty rather than unset, and raises the
// version to 2.
TEST_F(BookmarksAndBrief, RenameToEmptyKeepsEmptyText) {
    auto ws = loaded();
    const auto b = await(ws->addBookmark(docA, 1, QStringLiteral("title")));
    tick();
    await(ws->renameBookmark(b.id, QString()));
    const auto renamed = ws->store()->object(b.id);
    EXPECT_EQ(renamed->text, QString());
    EXPECT_TRUE(renamed->text.has_value());
    EXPECT_EQ(renamed->version, 2);
    EXPECT_EQ(ws->bookmarks()[0].text, QString());
}

// There is no brief before or after load. The first save makes a canvas-space brief with no
// rectangle and no anchors at version 1. A save of empty bytes edits that same brief to version 2.
TEST_F(BookmarksAndBrief, FirstSaveMakesTheBriefLaterSavesEditIt) {
    auto ws = make();
    EXPECT_FALSE(ws->briefRichText());
    await(ws->load());
    EXPECT_FALSE(ws->briefRichText());

    await(ws->saveBrief(QByteArray("{\\rtf1 one}")));
    ASSERT_TRUE(ws->brief());
    const WorkspaceObject made = *ws->brief();
    EXPECT_EQ(made.kind, WorkspaceObjectKind::brief);
    EXPECT_EQ(made.coordSpace, CoordSpace::canvas);
    EXPECT_FALSE(made.canvas);
    EXPECT_TRUE(made.anchors.isEmpty());
    EXPECT_EQ(made.version, 1);

    tick();
    await(ws->saveBrief(QByteArray()));
    EXPECT_EQ(ofKind(*ws, WorkspaceObjectKind::brief).size(), 1);
    EXPECT_EQ(ws->brief()->id, made.id);
    EXPECT_EQ(ws->brief()->version, 2);
    EXPECT_EQ(ws->briefRichText(), QByteArray()) << "empty bytes are kept, the brief stays";
}

// A brief object in document space is still found as the brief, and saving edits it in place.
TEST_F(BookmarksAndBrief, ABriefInDocumentSpaceIsStillTheBrief) {
    auto ws = loaded();
    WorkspaceObject elsewhere = object(WorkspaceObjectKind::brief, CoordSpace::document);
    elsewhere.richText = QByteArray("theirs");
    put(*ws, elsewhere);
    await(ws->refresh());
    // Plain bytes reach the editor as RTF of their lines: it reads nothing else.
    EXPECT_EQ(FreeText::textOf(FreeText::paragraphsOf(ws->briefRichText().value_or(""))), u"theirs");

    tick();
    await(ws->saveBrief(QByteArray("mine")));
    EXPECT_EQ(ofKind(*ws, WorkspaceObjectKind::brief).size(), 1);
    EXPECT_EQ(ws->store()->object(elsewhere.id)->richText, QByteArray("mine"));
    EXPECT_EQ(ws->store()->object(elsewhere.id)->version, 2);
}

// The newer brief is put first so that which one is shown does not rest on insertion order; the
// save edits only the newer one.
TEST_F(BookmarksAndBrief, TwoBriefsFromTwoDevicesShowAndEditTheLatest) {
    auto ws = loaded();
    WorkspaceObject older = object(WorkspaceObjectKind::brief, CoordSpace::canvas);
    older.richText = QByteArray("older");
    tick();
    WorkspaceObject newer = object(WorkspaceObjectKind::brief, CoordSpace::canvas);
    newer.richText = QByteArray("newer");
    put(*ws, newer);
    put(*ws, older);
    await(ws->refresh());
    EXPECT_EQ(ws->brief()->id, newer.id);

    tick();
    await(ws->saveBrief(QByteArray("edited")));
    EXPECT_EQ(ws->store()->object(newer.id)->richText, QByteArray("edited"));
    EXPECT_EQ(ws->store()->object(older.id)->richText, QByteArray("older"));
    EXPECT_EQ(FreeText::textOf(FreeText::paragraphsOf(ws->briefRichText().value_or(""))), u"edited");
}

// Saving edits the brief found by the id of the one shown; when a sync took that one away, the
// save must neither bring it back nor leave the shown brief pointing at it.
TEST_F(BookmarksAndBrief, ASaveAfterTheShownBriefWasDeletedElsewhereMakesANewOne) {
    auto ws = loaded();
    await(ws->saveBrief(QByteArray("first")));
    const QUuid gone = ws->brief()->id;
    tick();
    // A remote deletion removes the shown brief's object from the store.
    ws->store()->applyRemote(Change::deletion(SyncEntityType::object, gone, clock->now()));

    tick();
    await(ws->saveBrief(QByteArray("typed on")));
    EXPECT_FALSE(ws->store()->object(gone)) << "the deletion stands";
    const auto briefs = ofKind(*ws, WorkspaceObjectKind::brief);
    ASSERT_EQ(briefs.size(), 1);
    EXPECT_NE(briefs[0].id, gone);
    EXPECT_EQ(briefs[0].richText, QByteArray("typed on"));
    EXPECT_EQ(ws->brief(), briefs[0]);
}

// The brief editor saves on every change without waiting; before the store has read its file the
// saves pile up. They must make one brief, in the order typed.
TEST_F(BookmarksAndBrief, ABurstOfSavesMakesOneBriefWithTheLastBytes) {
    // make() without load() means the four saves are started before the store has read its file.
    auto ws = make();
    std::vector<QCoro::Task<>> saves;
    const QList<QByteArray> typed = {"{\\rtf1 a}", "{\\rtf1 ab}", "{\\rtf1 abc}", "{\\rtf1 abcd}"};
    for (const QByteArray& bytes : typed)
        saves.push_back(ws->saveBrief(bytes));
    for (auto& s : saves)
        await(std::move(s));

    const auto briefs = ofKind(*ws, WorkspaceObjectKind::brief);
    ASSERT_EQ(briefs.size(), 1);
    EXPECT_EQ(briefs[0].richText, typed.last());
    // One version per save, so four saves give version 4.
    EXPECT_EQ(briefs[0].version, typed.size());
    // Four saves of one object leave a single outbox entry.
    EXPECT_EQ(ws->store()->outbox().size(), 1);
    // Shown with its paragraph's identity, which the editor's keys keep.
    const QList<MergeableText::Paragraph> shown = FreeText::paragraphsOf(ws->briefRichText().value_or(""));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].content.text, u"abcd");
    EXPECT_FALSE(shown[0].id.isNull());

    const auto onDisk = storedSnapshot(path());
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->objects.size(), 1);
    EXPECT_EQ(onDisk->objects[0].richText, typed.last());
}

// Each save first reads the text its edit was made on, which takes as long as that text is long: the
// saves still land in the order they were made, the last key's text last.
TEST_F(BookmarksAndBrief, SavesOfTextsOfAnyLengthLandInTheOrderMade) {
    auto ws = loaded();
    const auto rtf = [](const QString& text) {
        QTextDocument document;
        document.setPlainText(text);
        return RtfWriter().write(document);
    };
    // With 3000 paragraphs, reading the first text takes far longer than reading the short ones
    // that follow.
    QStringList long_;
    for (int i = 0; i < 3000; ++i)
        long_.append(u"Paragraph %1 of a long brief"_s.arg(i));
    QByteArray shown = rtf(long_.join(u'\n'));
    await(ws->saveBrief(shown));

    std::vector<QCoro::Task<>> saves;
    QString typed;
    for (const QChar key : u"Short"_s) {
        typed.append(key);
        const QByteArray bytes = rtf(typed);
        // Each save is given the bytes its edit was made on; std::exchange then moves shown to the
        // new bytes for the next key. After the loop, shown holds the RTF for "Short".
        saves.push_back(ws->saveBrief(bytes, std::exchange(shown, bytes)));
    }
    for (auto& s : saves)
        await(std::move(s));
    EXPECT_EQ(ws->brief()->richText, shown);
}

} // namespace
