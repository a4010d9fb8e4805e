/*
 * Tests NotesPanelModel against a real WorkspaceController kept in a temporary folder. Cards are
 * added through the workspace and awaited, and then the model's filtered lists, section rows,
 * badge numbers and signals are checked. A Calls object is connected to each model before it gets
 * its document, and it turns every request the model sends outward into a short log entry, so a
 * test can compare the whole sequence at once. Writes the model makes are checked by polling the
 * workspace with waitUntil and stored. The last test joins two synced devices and a CardTextDraft
 * to check that a text row the user never edits commits nothing after a change arrives by sync.
 */
#include "notes/NotesPanelModel.h"

#include "../workspace/SyncedDevicesFixture.h"
#include "NotesWorkspaceFixture.h"
#include "notes/CardTextDraft.h"
#include "workspace/FreeText.h"
#include "workspace/WorkspaceController.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A passage anchor with one quad on a 0-based page; passageOn(doc, 2) is shown and logged as page
// index 2.
WorkspaceAnchor passageOn(QUuid doc, qint64 page) {
    return {.documentId = doc, .pageIndex = page, .quads = {WorkspaceAnchor::quad(QRectF(72, 600, 200, 12))}};
}

// What the panel asked of the reading pane, in order.
struct Calls {
    QStringList log;
    // Connects every outward request of the model to the log. A navigation records the anchor's
    // 0-based pageIndex, an edit records the card's text (empty when it has none), and a label
    // records the source index; the other requests record only a fixed word.
    void record(const NotesPanelModel& model) {
        // Builds a slot that appends one fixed entry, so several signals can share the same shape
        // of lambda.
        const auto note = [this](QString entry) {
            return [this, entry] {
                log.append(entry);
            };
        };
        QObject::connect(&model, &NotesPanelModel::navigateRequested, [this](const WorkspaceAnchor& a) {
            log.append(QStringLiteral("navigate p%1").arg(a.pageIndex));
        });
        QObject::connect(&model, &NotesPanelModel::startLinkingRequested, note(QStringLiteral("link")));
        QObject::connect(&model, &NotesPanelModel::editRequested, [this](const WorkspaceObject& c) {
            log.append(QStringLiteral("edit ") + c.text.value_or(QString()));
        });
        QObject::connect(&model, &NotesPanelModel::linkWholeDocumentRequested, note(QStringLiteral("whole")));
        QObject::connect(&model, &NotesPanelModel::chooseTextRequested, note(QStringLiteral("choose")));
        QObject::connect(&model, &NotesPanelModel::labelSourceRequested,
                         [this](QUuid, qint64 i) { log.append(QStringLiteral("label %1").arg(i)); });
        QObject::connect(&model, &NotesPanelModel::revealRequested, note(QStringLiteral("reveal")));
    }
};

class NotesPanelModelTest : public NotesWorkspaceFixture {
protected:
    Calls calls;

    // Connects the log before setDocumentId, so anything the model asks while taking its document
    // is recorded as well.
    std::unique_ptr<NotesPanelModel> panel() {
        auto model = std::make_unique<NotesPanelModel>(workspace);
        calls.record(*model);
        model->setDocumentId(doc);
        return model;
    }
    // Searches the workspace's current cards on each call, so it sees writes the model made
    // asynchronously; it gives nullopt once the card is deleted.
    std::optional<WorkspaceObject> stored(const QUuid& id) const {
        for (const WorkspaceObject& card : workspace->cards())
            if (card.id == id)
                return card;
        return std::nullopt;
    }
    void settle() {
        waitUntil([] { return false; }, 30ms);
    }
};

// The project note is made first, and the clock then moves one second, so its time is earlier than
// every card that follows.
TEST_F(NotesPanelModelTest, SectionsFiltersAndBadgesFollowTheWorkspace) {
    auto model = panel();
    const WorkspaceObject project = await(workspace->addNote(QStringLiteral("Limitation"), {}));
    clock->advance(1s);
    const WorkspaceObject onPage3 =
        await(workspace->addComment(QStringLiteral("Key"), {passageOn(doc, 2)}, {}));
    const WorkspaceObject onPage1 =
        await(workspace->addComment(QStringLiteral("Earlier"), {passageOn(doc, 0)}, {}));
    const WorkspaceObject pageNote = await(workspace->addNote(QStringLiteral("p2"), {}, doc, 1));
    const WorkspaceObject quote =
        await(workspace->addExcerpt(QStringLiteral("Quote"), passageOn(doc, 4), {}));
    const WorkspaceObject elsewhere = await(workspace->addComment(QString(), {passageOn(otherDoc, 0)}, {}));

    auto ids = [](const QList<WorkspaceObject>& cards) {
        QList<QUuid> out;
        for (const auto& c : cards)
            out.append(c.id);
        return out;
    };
    // Document cards come in page order, not in the order they were made: onPage1 (page 0),
    // pageNote (page 1), onPage3 (page 2), quote (page 4). The comment on otherDoc is not among
    // them.
    EXPECT_EQ(ids(model->filteredProjectNotes()), QList<QUuid>{project.id});
    EXPECT_EQ(ids(model->filteredDocumentCards()),
              (QList<QUuid>{onPage1.id, pageNote.id, onPage3.id, quote.id}));
    // The count is one project note plus four cards of this document, each group under its own
    // header: 1 + 1 + 1 + 4 = 7.
    EXPECT_EQ(model->sectionRows().size(), 7); // two headers and five cards
    // Badges number only comments that point at a passage, in page order. The page note has no
    // quads and the excerpt is not a comment, so neither gets a number.
    EXPECT_EQ(model->badgeNumber(onPage1.id), 1);
    EXPECT_EQ(model->badgeNumber(onPage3.id), 2);
    EXPECT_EQ(model->badgeNumber(pageNote.id), std::nullopt);
    EXPECT_EQ(model->badgeNumber(quote.id), std::nullopt);

    model->setFilter(PanelFilter::Comments);
    EXPECT_TRUE(model->filteredProjectNotes().isEmpty());
    EXPECT_EQ(ids(model->filteredDocumentCards()), (QList<QUuid>{onPage1.id, onPage3.id, quote.id}));
    // The number is kept while filtering, so onPage3 stays 2 even when other cards are hidden.
    EXPECT_EQ(model->badgeNumber(onPage3.id), 2);
    model->setFilter(PanelFilter::Notes);
    EXPECT_EQ(ids(model->filteredDocumentCards()), QList<QUuid>{pageNote.id});
    // allCards includes cards of other documents, which the sections leave out.
    EXPECT_FALSE(ids(model->allCards()).indexOf(elsewhere.id) < 0);

    // The page the reader turns to brings the first card at or after it up, not at first.
    model->setFilter(PanelFilter::All);
    QSignalSpy follow(model.get(), &NotesPanelModel::followPage);
    // The test expects no followPage signal on this first call.
    model->setCurrentPage(3);
    EXPECT_TRUE(follow.isEmpty());
    model->setCurrentPage(2);
    model->setCurrentPage(0);
    // Page 9 has no card at or after it, so no third signal is sent.
    model->setCurrentPage(9);
    ASSERT_EQ(follow.size(), 2);
    EXPECT_EQ(follow[0][0].toUuid(), onPage3.id);
    EXPECT_EQ(follow[1][0].toUuid(), onPage1.id);
}

// The rows walked in place (as the panel builds them after an edit) are the sections' rows, for
// every filter, with the document open or none, with and without project notes; an edit of a card
// is told with its id, not as a change of everything.
TEST_F(NotesPanelModelTest, ItsRowsWalkedInPlaceAreTheSectionsAndEditsComeWithTheirIds) {
    auto model = panel();
    // Rebuilds the row list from forEachRow's two callbacks. Each header row is passed as it is,
    // and each card is wrapped in a row with only its card set, so the result can be compared with
    // sectionRows().
    const auto walked = [&] {
        QList<NotesSectionRow> rows;
        model->forEachRow([&](const NotesSectionRow& header) { rows.append(header); },
                          [&](const WorkspaceObject& card) { rows.append({.card = card}); });
        return rows;
    };
    using Section = NotesPanelModel::RowSection;
    // Each card's section, and the card before it there, are those of the rows: what a view moving
    // one card's row finds.
    const auto expectPlaces = [&](const QList<NotesSectionRow>& rows, const char* when) {
        // For each card id, the section it falls in and the id of the card just before it in that
        // section, worked out from the rows alone.
        QHash<QUuid, std::pair<Section, std::optional<QUuid>>> expected;
        // Cards that come before any header belong to the document section, because no header is
        // emitted when there are no project notes. In list mode they belong to the all section.
        Section section = model->asList() ? Section::all : Section::document;
        std::optional<QUuid> previous;
        for (const NotesSectionRow& row : rows) {
            if (row.kind == NotesSectionRow::Kind::Header) {
                section =
                    row == NotesSections::projectNotesHeader() ? Section::projectNotes : Section::document;
                // Each header starts a new section, so its first card has no card before it.
                previous.reset();
                continue;
            }
            expected.insert(row.card.id, {section, previous});
            previous = row.card.id;
        }
        for (const WorkspaceObject& card : workspace->cards()) {
            // A card missing from the rows must report Section::none; for such a card cardBefore
            // is not asked.
            const auto place = expected.value(card.id, {Section::none, std::nullopt});
            EXPECT_EQ(model->sectionOf(card.id), place.first)
                << when << ", " << qPrintable(card.text.value_or(""));
            if (place.first != Section::none)
                EXPECT_EQ(model->cardBefore(card.id, place.first, [](const QUuid&) { return false; }),
                          place.second)
                    << when << ", " << qPrintable(card.text.value_or(""));
        }
    };
    const auto expectAlike = [&](const char* when) {
        // Checks every pairing of three document choices (this one, the other one, none) with
        // three filters, which is nine combinations, and then list mode, where every workspace
        // card in store order is one row.
        for (const std::optional<QUuid>& document :
             {std::optional(doc), std::optional(otherDoc), std::optional<QUuid>()})
            for (const PanelFilter filter : {PanelFilter::All, PanelFilter::Comments, PanelFilter::Notes}) {
                model->setDocumentId(document);
                model->setFilter(filter);
                EXPECT_EQ(walked(), model->sectionRows())
                    << when << ", filter " << int(filter) << (document ? "" : ", no document");
                expectPlaces(walked(), when);
            }
        model->setDocumentId(doc);
        model->setFilter(PanelFilter::All);
        model->setAsList(true);
        QList<NotesSectionRow> listed;
        for (const WorkspaceObject& card : workspace->cards())
            listed.append({.card = card});
        expectPlaces(listed, when);
        model->setAsList(false);
    };
    expectAlike("empty");
    const WorkspaceObject onPage3 =
        await(workspace->addComment(QStringLiteral("Key"), {passageOn(doc, 2)}, {}));
    const WorkspaceObject quote =
        await(workspace->addExcerpt(QStringLiteral("Quote"), passageOn(doc, 0), {}));
    await(workspace->addComment(QString(), {passageOn(otherDoc, 0)}, {}));
    expectAlike("document cards only");
    const WorkspaceObject project = await(workspace->addNote(QStringLiteral("Limitation"), {}));
    await(workspace->addNote(QStringLiteral("p2"), {}, doc, 1));
    expectAlike("with project notes");

    // Both spies are made only after the setup, so they count just the edit and the delete below.
    QSignalSpy all(model.get(), &NotesPanelModel::changed);
    QSignalSpy some(model.get(), &NotesPanelModel::cardsChanged);
    clock->advance(1s);
    await(workspace->updateNoteText(project.id, QStringLiteral("Limitation: day 89")));
    await(workspace->deleteCard(quote.id));
    EXPECT_TRUE(all.isEmpty());
    ASSERT_EQ(some.size(), 2);
    // Each write is reported as one cardsChanged carrying only the affected id, and changed is
    // never sent.
    EXPECT_EQ(some[0][0].value<QSet<QUuid>>(), QSet<QUuid>{project.id});
    EXPECT_EQ(some[1][0].value<QSet<QUuid>>(), QSet<QUuid>{quote.id});
    expectAlike("after the edits");
}

TEST_F(NotesPanelModelTest, CardActionsCallThePaneOrChangeTheStoredCard) {
    auto model = panel();
    WorkspaceObject card =
        await(workspace->addComment(QStringLiteral("Text"), {passageOn(doc, 0), passageOn(doc, 3)}, {}));
    const WorkspaceObject bare = await(workspace->addExcerpt(QString(), passageOn(doc, 1), {}));

    // Index 1 of the two anchors is page 3, so the log reads "navigate p3". Index -1 and index 2
    // are outside the list and add nothing to the log.
    model->openSource(card, 1);
    model->openSource(card, -1);
    model->openSource(card, 2);
    // The excerpt's only anchor is page 1. The excerpt built next has no anchors and logs nothing.
    model->openExcerptSource(bare);
    model->openExcerptSource(WorkspaceObject{.kind = WorkspaceObjectKind::excerpt});
    model->edit(card);
    model->startLinking(card.id);
    model->linkWholeDocument(card.id, otherDoc);
    model->chooseTextInDocument(card.id, otherDoc);
    model->labelSource(card.id, 7);
    EXPECT_EQ(calls.log,
              (QStringList{QStringLiteral("navigate p3"), QStringLiteral("navigate p1"),
                           QStringLiteral("edit Text"), QStringLiteral("link"), QStringLiteral("whole"),
                           QStringLiteral("choose"), QStringLiteral("label 7")}));

    clock->advance(1s);
    // Passes the new lines together with the lines the edit started from, taken from the stored
    // card. The text is stored with its surrounding spaces kept.
    model->commitText(card.id, FreeText::linesOf(QStringLiteral("  Typed  ")),
                      FreeText::state(card).paragraphs());
    ASSERT_TRUE(waitUntil([&] { return stored(card.id)->text == QStringLiteral("  Typed  "); }));
    // Removing source 0 drops the page 0 anchor, so the one left is on page 3.
    model->removeSource(card.id, 0);
    ASSERT_TRUE(waitUntil([&] { return stored(card.id)->anchors.size() == 1; }));
    EXPECT_EQ(stored(card.id)->anchors[0].pageIndex, 3);
    model->deleteCard(bare.id);
    ASSERT_TRUE(waitUntil([&] { return !stored(bare.id); }));
    EXPECT_TRUE(stored(card.id).has_value());
}

TEST_F(NotesPanelModelTest, AddingANoteStoresItOnThePageAndRevealsIt) {
    struct Case {
        const char* name;
        PanelFilter filter;
        bool withDocument;
        PanelFilter after;
    };
    // With the Comments filter a new note would be hidden, so the filter becomes All. Notes keeps
    // a new note visible and stays. With no document the note has no anchor.
    const Case cases[] = {{"comments", PanelFilter::Comments, true, PanelFilter::All},
                          {"notes", PanelFilter::Notes, true, PanelFilter::Notes},
                          {"no document", PanelFilter::All, false, PanelFilter::All}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.log.clear();
        auto model = panel();
        if (!c.withDocument)
            model->setDocumentId(std::nullopt);
        model->setCurrentPage(4);
        model->setFilter(c.filter);
        // The note's canvas rect is chosen from how many cards existed before it, so the count is
        // taken before adding.
        const qsizetype before = workspace->cards().size();
        model->addPageNote();
        EXPECT_EQ(model->filter(), c.after);
        ASSERT_TRUE(waitUntil([&] { return calls.log == QStringList{QStringLiteral("reveal")}; }));
        const WorkspaceObject note = workspace->cards().last();
        EXPECT_EQ(note.text, QString());
        // The new note is the last card, with empty text. When a document is open it has a
        // page-only anchor on the current page 4, with no quads.
        EXPECT_EQ(note.canvas, NotesPanelRules::newNoteRect(before));
        if (c.withDocument) {
            ASSERT_EQ(note.anchors.size(), 1);
            EXPECT_EQ(note.anchors[0].documentId, doc);
            EXPECT_EQ(note.anchors[0].pageIndex, 4);
            EXPECT_TRUE(note.anchors[0].quads.isEmpty());
            EXPECT_TRUE(model->filteredDocumentCards().contains(note));
        } else {
            EXPECT_TRUE(note.anchors.isEmpty());
        }
        clock->advance(1s);
    }
}

// Two devices of one account through the stand-in: the note is changed on one while the other
// shows it in a row that the user never edits.
class NotesRowThroughStandin : public SyncedDevicesFixture {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// The laptop's row is set up with the old text. The desktop then changes the text, sync brings the
// change in, and the row's stored lines follow it through setStored. Focusing and leaving the row
// without typing must therefore commit nothing, so after further syncs both devices keep "Final
// grounds" and the laptop's outbox is empty.
TEST_F(NotesRowThroughStandin, AnUneditedRowNeverRevertsASyncedChange) {
    auto laptop = device(QStringLiteral("laptop.json"));
    auto desktop = device(QStringLiteral("desktop.json"));
    await(laptop->sync());
    await(desktop->sync());
    const WorkspaceObject note = await(laptop->addNote(QStringLiteral("Draft grounds"), {}));
    await(laptop->sync());
    await(desktop->sync());

    // The laptop's row opens with the note's text.
    NotesPanelModel panel(laptop, {});
    // Follow::Never is passed, and the row's stored lines are updated only by the cardsChanged
    // connection below.
    auto row = std::make_unique<CardTextDraft>(FreeText::state(note).paragraphs(),
                                               CardTextDraft::Follow::Never, clock);
    QObject::connect(
        row.get(), &CardTextDraft::commitRequested, &panel,
        [&panel, id = note.id](const CardTextDraft::Lines& lines, const CardTextDraft::Lines& from) {
            panel.commitText(id, lines, from);
        });
    // On every workspace change the row is given the note's current paragraphs as its stored text.
    QObject::connect(laptop.get(), &WorkspaceController::cardsChanged, row.get(), [&] {
        for (const auto& card : laptop->cards())
            if (card.id == note.id)
                row->setStored(FreeText::state(card).paragraphs());
    });

    await(desktop->updateNoteText(note.id, QStringLiteral("Final grounds")));
    await(desktop->sync());
    await(laptop->sync());
    ASSERT_EQ(laptop->projectNotes().value(0).text, QStringLiteral("Final grounds"));

    row->setFocused(true);
    row->setFocused(false);
    row.reset(); // the sheet closes
    clock->advance(1s);
    await(laptop->sync());
    await(desktop->sync());
    EXPECT_EQ(laptop->projectNotes().value(0).text, QStringLiteral("Final grounds"));
    EXPECT_EQ(desktop->projectNotes().value(0).text, QStringLiteral("Final grounds"));
    EXPECT_TRUE(laptop->store()->outbox().isEmpty());
}

} // namespace
