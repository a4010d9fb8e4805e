#include "ShellTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// What a request field holds after an operation: as it was, a new request for a document (a token
// never seen before), or none.
struct Nav {
    enum Kind { Kept, Fresh, Cleared } kind = Kept;
    int document = -1;
};
constexpr Nav kept{Nav::Kept};
constexpr Nav cleared{Nav::Cleared};
constexpr Nav fresh(int document) {
    return {Nav::Fresh, document};
}
constexpr int none = -1;

struct Documents {
    QList<LibraryDocument> list = {makeDocument(QStringLiteral("Bail application")),
                                   makeDocument(QStringLiteral("FIR")),
                                   makeDocument(QStringLiteral("Order"))};
    std::optional<QUuid> id(int index) const {
        return index == none ? std::nullopt : std::optional(list[index].id);
    }
};

WorkspaceAnchor passageIn(const QUuid& document, qint64 page) {
    WorkspaceAnchor anchor;
    anchor.documentId = document;
    anchor.pageIndex = page;
    anchor.quads = {{10, 20, 110, 20, 10, 32, 110, 32}};
    return anchor;
}

void expectNav(const std::optional<PendingNav>& before, const std::optional<PendingNav>& after, Nav expected,
               const Documents& docs, const char* name, const char* field) {
    switch (expected.kind) {
    case Nav::Kept:
        EXPECT_EQ(after, before) << name << ": " << field;
        break;
    case Nav::Cleared:
        EXPECT_FALSE(after) << name << ": " << field;
        break;
    case Nav::Fresh:
        ASSERT_TRUE(after) << name << ": " << field;
        EXPECT_EQ(after->documentId, *docs.id(expected.document)) << name << ": " << field;
        EXPECT_FALSE(after->token.isNull()) << name << ": " << field;
        if (before)
            EXPECT_NE(after->token, before->token) << name << ": " << field;
        break;
    }
}

TEST(ShellNavigation, WindowOperationsMoveTheSelectionTheDocumentBesideAndTheRequests) {
    using Op = std::function<void(ReaderShellState&, const Documents&)>;
    const struct {
        const char* name;
        int selected, beside;    // before
        bool pending, besideNav; // requests present before (for the selected / the beside document)
        Op operation;
        int selectedAfter, besideAfter;
        Nav pendingAfter, besideNavAfter;
    } cases[] = {
        {"open another document at a passage", 0, none, false, false,
         [](auto& s, auto& d) { s.openDocument(*d.id(1), passageIn(*d.id(1), 2)); }, 1, none, fresh(1), kept},
        {"open the open document at the same passage again", 0, none, true, false,
         [](auto& s, auto& d) { s.openDocument(*d.id(0), passageIn(*d.id(0), 0)); }, 0, none, fresh(0), kept},
        {"open the document shown beside", 0, 1, false, true,
         [](auto& s, auto& d) { s.openDocument(*d.id(1), passageIn(*d.id(1), 1)); }, 1, none, fresh(1),
         cleared},
        {"switch keeps the request", 0, none, true, false,
         [](auto& s, auto& d) { s.switchDocument(*d.id(2)); }, 2, none, kept, kept},
        {"switch to the document shown beside closes it", 0, 1, true, true,
         [](auto& s, auto& d) { s.switchDocument(*d.id(1)); }, 1, none, kept, cleared},
        {"a selection in the documents column of the beside document", 0, 2, false, true,
         [](auto& s, auto& d) { s.setSelectedDocument(d.id(2)); }, 2, none, kept, cleared},
        {"open beside at a passage", 0, none, false, false,
         [](auto& s, auto& d) { s.openBeside(*d.id(1), passageIn(*d.id(1), 4)); }, 0, 1, kept, fresh(1)},
        {"open beside again at the same passage", 0, 1, false, true,
         [](auto& s, auto& d) { s.openBeside(*d.id(1), passageIn(*d.id(1), 0)); }, 0, 1, kept, fresh(1)},
        {"open beside the open document: a second view", 0, none, true, false,
         [](auto& s, auto& d) { s.openBeside(*d.id(0), passageIn(*d.id(0), 0)); }, 0, 0, kept, fresh(0)},
        {"open beside without a passage", 0, 1, false, true,
         [](auto& s, auto& d) { s.openBeside(*d.id(2), std::nullopt); }, 0, 2, kept, cleared},
        {"close the document beside", 0, 1, true, true, [](auto& s, auto&) { s.closeSecondary(); }, 0, none,
         kept, cleared},
        {"swap without a document beside", 0, none, true, false, [](auto& s, auto&) { s.swapPanes(); }, 0,
         none, kept, kept},
        {"swap", 0, 1, true, true, [](auto& s, auto&) { s.swapPanes(); }, 1, 0, kept, cleared},
        {"swap with nothing open", none, 1, false, true, [](auto& s, auto&) { s.swapPanes(); }, 1, none, kept,
         cleared},
        {"swap two views of one document", 0, 0, true, true, [](auto& s, auto&) { s.swapPanes(); }, 0, 0,
         kept, cleared},
        {"nothing selected keeps the document beside", 0, 1, false, true,
         [](auto& s, auto&) { s.setSelectedDocument(std::nullopt); }, none, 1, kept, kept},
        {"nothing selected and nothing beside drops the beside request", 0, none, false, true,
         [](auto& s, auto&) { s.setSelectedDocument(std::nullopt); }, none, none, kept, cleared},
        {"modes leave the documents alone", 0, 1, true, true,
         [](auto& s, auto&) {
             s.setResearchMode(true);
             s.setActsMode(true);
         },
         0, 1, kept, kept},
    };
    for (const auto& c : cases) {
        Documents docs;
        ShellHarness shell({makeProject(QStringLiteral("Sharma"), docs.list)});
        ReaderShellState& state = shell.make();
        state.setSelectedDocument(docs.id(c.selected));
        state.setSecondaryDocument(docs.id(c.beside));
        if (c.pending)
            state.setPendingNav(PendingNav::make(*docs.id(0), passageIn(*docs.id(0), 0)));
        if (c.besideNav)
            state.setSecondaryNav(PendingNav::make(*docs.id(1), passageIn(*docs.id(1), 0)));
        const std::optional<PendingNav> pendingBefore = state.pendingNav();
        const std::optional<PendingNav> besideNavBefore = state.secondaryNav();

        c.operation(state, docs);

        EXPECT_EQ(state.selectedDocument(), docs.id(c.selectedAfter)) << c.name;
        EXPECT_EQ(state.secondaryDocument(), docs.id(c.besideAfter)) << c.name;
        expectNav(pendingBefore, state.pendingNav(), c.pendingAfter, docs, c.name, "pendingNav");
        expectNav(besideNavBefore, state.secondaryNav(), c.besideNavAfter, docs, c.name, "secondaryNav");
    }
}

TEST(ShellNavigation, TheRequestIsInPlaceWhenTheNewSelectionIsAnnounced) {
    Documents docs;
    ShellHarness shell({makeProject(QStringLiteral("Sharma"), docs.list)});
    ReaderShellState& state = shell.make();
    state.openBeside(*docs.id(1), passageIn(*docs.id(1), 3));
    std::optional<PendingNav> seen;
    std::optional<QUuid> besideSeen = QUuid::createUuid();
    QObject::connect(&state, &ReaderShellState::selectedDocumentChanged, [&] {
        seen = state.pendingNav();
        besideSeen = state.secondaryDocument();
    });
    state.openDocument(*docs.id(1), passageIn(*docs.id(1), 5));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->documentId, *docs.id(1));
    EXPECT_EQ(seen->anchor.pageIndex, 5);
    // The pane built for the new selection must not show the same document beside it.
    EXPECT_FALSE(besideSeen);
}

} // namespace
