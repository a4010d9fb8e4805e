/*
 * Tests the two sheets of the linking flow and the chip layout they share. The target sheet lists
 * the documents a passage can link to and emits exactly one pick signal for a choice, and none for
 * going back or cancelling; signal spies count these. The label sheet saves a trimmed, non-blank
 * label once, and its wording depends on whether it starts empty. FlowChips splits the presets
 * into two rows. Screen tests draw the sheets, measure header contrast in both looks and save
 * screenshots.
 */
#include "Screenshots.h"
#include "appearance/WindowAppearance.h"
#include "links/FlowChips.h"
#include "links/LinkLabelSheet.h"
#include "links/LinkTargetSheet.h"
#include "links/PassageLinks.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each document gets a fresh id, so two with the same title stay distinct.
LibraryDocument doc(const QString& title) {
    LibraryDocument d;
    d.id = QUuid::createUuid();
    d.title = title;
    return d;
}

QStringList titles(const QList<LibraryDocument>& documents) {
    QStringList result;
    for (const LibraryDocument& d : documents)
        result.append(d.title);
    return result;
}

class LinkTargetSheetTest : public ::testing::Test {
protected:
    LibraryDocument open = doc(QStringLiteral("Bail order"));
    LibraryDocument a = doc(QStringLiteral("Counter affidavit"));
    LibraryDocument b = doc(QStringLiteral("Counter affidavit")); // same title, another document
    // The open document appears twice and the two others share a title, so the sheet has to filter
    // by id, not by title or position.
    LinkTargetSheet sheet{{open, a, open, b}, open.id};
    QSignalSpy here{&sheet, &LinkTargetSheet::pickThisDocument};
    QSignalSpy whole{&sheet, &LinkTargetSheet::pickWholeDocument};
    QSignalSpy text{&sheet, &LinkTargetSheet::pickTextIn};

    // The sum of all three pick signals, which each step checks against 0 or 1.
    int calls() const { return int(here.count() + whole.count() + text.count()); }
};

TEST_F(LinkTargetSheetTest, OffersEveryOtherDocumentAndPassesTheOnePicked) {
    EXPECT_EQ(titles(sheet.otherDocuments()), (QStringList{a.title, b.title})) << "the open one never";
    EXPECT_EQ(sheet.title()->text(), QStringLiteral("Link this passage to…"));
    EXPECT_FALSE(sheet.backButton()->isVisibleTo(&sheet));

    // To the second page and back: nothing is called.
    sheet.chooseOtherDocument(1);
    EXPECT_EQ(sheet.chosen()->id, b.id);
    EXPECT_TRUE(sheet.backButton()->isVisibleTo(&sheet));
    sheet.goBack();
    EXPECT_FALSE(sheet.chosen());
    EXPECT_EQ(calls(), 0);

    // Opened as a dialog, so the whole-document choice can accept and close it.
    sheet.open();
    sheet.chooseOtherDocument(1);
    sheet.chooseWholeDocument();
    ASSERT_EQ(whole.count(), 1);
    EXPECT_EQ(whole[0][0].value<LibraryDocument>().id, b.id);
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(LinkTargetSheetTest, EachChoiceCallsOneActionAndCancelNone) {
    struct Case {
        std::function<void(LinkTargetSheet&)> choose;
        bool here;
    };
    // Each case ends on one choice: picking this document, or moving to the first other document
    // and picking text in it.
    const Case cases[] = {
        {[](LinkTargetSheet& s) { s.chooseThisDocument(); }, true},
        {[](LinkTargetSheet& s) {
             s.chooseOtherDocument(0);
             s.chooseTextIn();
         },
         false},
    };
    for (const Case& c : cases) {
        // A fresh sheet and fresh spies per case, so the counts hold only that case's signals.
        LinkTargetSheet fresh({open, a}, open.id);
        QSignalSpy h(&fresh, &LinkTargetSheet::pickThisDocument), t(&fresh, &LinkTargetSheet::pickTextIn),
            w(&fresh, &LinkTargetSheet::pickWholeDocument);
        fresh.open();
        c.choose(fresh);
        EXPECT_EQ(h.count() + t.count() + w.count(), 1);
        // here decides which spy must hold the single signal.
        EXPECT_EQ((c.here ? h : t).count(), 1);
        EXPECT_FALSE(fresh.isVisible());
    }
    sheet.open();
    sheet.reject();
    EXPECT_EQ(calls(), 0);

    // Only the open document: no other-document section at all.
    LinkTargetSheet alone({open}, open.id);
    EXPECT_EQ(alone.firstPage()->count(), 2); // the header and "Choose a passage here"
}

// The section headers read at 4.5:1 in both looks, measured on the drawn pixels.
TEST(LinkTargetSheetScreens, SectionHeadersReadClearlyInBothLooks) {
    // Each look is applied application-wide, and Light is restored at the end so later tests start
    // in it.
    for (const AppearanceMode mode : {AppearanceMode::Light, AppearanceMode::Dark}) {
        WindowAppearance::apply(mode, nullptr);
        LinkTargetSheet sheet({doc(QStringLiteral("Bail order")), doc(QStringLiteral("Counter affidavit"))},
                              QUuid::createUuid());
        sheet.resize(420, 440);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QListWidget* list = sheet.firstPage();
        int headers = 0;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            // Header rows are the items with no flags at all, neither enabled nor selectable.
            if (item->flags() != Qt::NoItemFlags)
                continue;
            ++headers;
            // Contrast is measured from the pixels drawn inside the header's visual rect.
            const DrawnContrast drawn = drawnContrast(sheet, *list->viewport(), list->visualItemRect(item));
            EXPECT_GE(drawn.ratio, 4.5) << item->text().toStdString() << ": " << drawn;
        }
        EXPECT_EQ(headers, 2) << "\"In this document\" and \"Another document\"";
        saveScreenshot(sheet, mode == AppearanceMode::Light ? QStringLiteral("link-target-sheet-light")
                                                            : QStringLiteral("link-target-sheet-dark"));
    }
    WindowAppearance::apply(AppearanceMode::Light, nullptr);
}

TEST(LinkTargetSheetScreens, BothPages) {
    LinkTargetSheet sheet(
        {doc(QStringLiteral("Bail order")), doc(QStringLiteral("Counter affidavit")),
         doc(QStringLiteral("Rao v. State of Maharashtra, judgment of the Division Bench on the "
                            "cancellation of bail under Section 439(2) CrPC"))},
        QUuid::createUuid());
    sheet.resize(420, 440);
    sheet.show();
    saveScreenshot(sheet, QStringLiteral("link-target-sheet"));
    // Index 2 among the other documents is the long judgment title, which the title label must
    // shorten with an ellipsis.
    sheet.chooseOtherDocument(2);
    saveScreenshot(sheet, QStringLiteral("link-target-sheet-document"));
    EXPECT_TRUE(sheet.title()->text().endsWith(QChar(0x2026))) << "a long title is cut to one line";
}

TEST(LinkLabelSheetTest, WordingFollowsTheStartingLabel) {
    // An empty starting label gives the naming wording, Skip, and a disabled Save.
    LinkLabelSheet naming(QString(), PassageLinks::labelPresets);
    EXPECT_EQ(naming.title()->text(), QStringLiteral("Name this link"));
    EXPECT_EQ(naming.closeButton()->text(), QStringLiteral("Skip"));
    EXPECT_FALSE(naming.saveButton()->isEnabled());

    LinkLabelSheet editing(QStringLiteral("Follows"), PassageLinks::labelPresets);
    EXPECT_EQ(editing.title()->text(), QStringLiteral("Edit label"));
    EXPECT_EQ(editing.closeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(editing.field()->text(), QStringLiteral("Follows"));
    EXPECT_TRUE(editing.saveButton()->isEnabled());
    editing.field()->clear();
    EXPECT_EQ(editing.title()->text(), QStringLiteral("Edit label")) << "the wording does not follow typing";
}

TEST(LinkLabelSheetTest, SavesOnlyATrimmedNonBlankLabel) {
    struct Case {
        QString typed;
        bool buttonEnabled;
        std::optional<QString> saved;
    };
    const Case cases[] = {
        {QStringLiteral("  Relied on  "), true, QStringLiteral("Relied on")},
        {QStringLiteral("   "), false, std::nullopt},
        {QStringLiteral("\t "), false, std::nullopt},
        {QString(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        LinkLabelSheet sheet(QString(), PassageLinks::labelPresets);
        QSignalSpy saved(&sheet, &LinkLabelSheet::saved);
        sheet.open();
        sheet.field()->setText(c.typed);
        EXPECT_EQ(sheet.saveButton()->isEnabled(), c.buttonEnabled) << c.typed.toStdString();
        // save() is called and then Return is pressed. A valid label closes the sheet on the
        // first, so exactly one signal is emitted; a blank one emits nothing and leaves the sheet
        // open.
        sheet.save();
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        ASSERT_EQ(saved.count(), c.saved ? 1 : 0) << "once, and never a blank label";
        if (c.saved) {
            EXPECT_EQ(saved[0][0].toString(), *c.saved);
        }
        EXPECT_EQ(sheet.isVisible(), !c.saved);
    }
}

TEST(LinkLabelSheetTest, ReturnSavesOnceAndChipsReplaceTheTextWithoutSaving) {
    LinkLabelSheet sheet(QString(), PassageLinks::labelPresets);
    QSignalSpy saved(&sheet, &LinkLabelSheet::saved);
    sheet.show();
    sheet.field()->setText(QStringLiteral("something typed"));
    // Index 4 is the fifth preset, the first chip on the second row; clicking it replaces the
    // typed text without saving.
    QPushButton* overruled = sheet.chips()->chips().at(4);
    ASSERT_EQ(overruled->text(), QStringLiteral("Overruled by"));
    overruled->click();
    EXPECT_EQ(sheet.field()->text(), QStringLiteral("Overruled by"));
    EXPECT_EQ(saved.count(), 0);
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].toString(), QStringLiteral("Overruled by"));

    LinkLabelSheet skipped(QStringLiteral("Follows"), PassageLinks::labelPresets);
    QSignalSpy none(&skipped, &LinkLabelSheet::saved);
    skipped.open();
    // On a sheet opened with a label the close button reads Cancel and closes without emitting
    // saved.
    skipped.closeButton()->click();
    EXPECT_EQ(none.count(), 0);
    EXPECT_FALSE(skipped.isVisible());
}

TEST(FlowChipsTest, SplitsItemsIntoTwoRowsTheFirstTakingTheExtraOne) {
    struct Case {
        QStringList items;
        QStringList first, second;
    };
    // The first row takes the larger half: seven items split into four and three, one item leaves
    // the second row empty, and no items leave both rows empty.
    const Case cases[] = {
        {PassageLinks::labelPresets,
         {"Follows", "Distinguishes", "Contradicts", "Relied on"},
         {"Overruled by", "Explains", "Same point", "Compare"}},
        {{"a"}, {"a"}, {}},
        {{}, {}, {}},
        {{"1", "2", "3", "4", "5", "6", "7"}, {"1", "2", "3", "4"}, {"5", "6", "7"}},
    };
    for (const Case& c : cases) {
        const auto [first, second] = FlowChips::rows(c.items);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(LinkLabelSheetScreens, NamingAndEditing) {
    LinkLabelSheet naming(QString(), PassageLinks::labelPresets);
    naming.show();
    saveScreenshot(naming, QStringLiteral("link-label-sheet"));
    LinkLabelSheet editing(QStringLiteral("Distinguishes — different facts"), PassageLinks::labelPresets);
    editing.show();
    saveScreenshot(editing, QStringLiteral("link-label-sheet-edit"));
    // The naming sheet must be at least 400 pixels wide.
    EXPECT_GE(naming.width(), 400);
}

} // namespace
