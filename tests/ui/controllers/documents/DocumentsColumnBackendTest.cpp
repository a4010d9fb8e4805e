#include "../library/LibraryBackendFixture.h"
#include "documents/DocumentsColumnModel.h"
#include "shell/ReaderShellState.h"
#include "workspace/WorkspaceController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

QStringList titles(const DocumentsColumnModel& column) {
    QStringList out;
    for (const DocumentsRow& row : column.rows())
        out << row.document.title;
    return out;
}

class DocumentsColumnBackend : public LibraryBackendTest {
protected:
    std::unique_ptr<ReaderShellState> makeState(const QUuid& selected) {
        ReaderShellState::Environment environment;
        environment.settings = env.settings;
        environment.clock = env.clock;
        environment.refreshOperations = LibraryRefreshTasks::Operations{};
        auto state = std::make_unique<ReaderShellState>(model.get(), ShellAccount{}, std::move(environment));
        state->setSelectedProject(selected);
        return state;
    }
    LibraryDocument caseFile(const QString& title) {
        if (!m_caseId)
            m_caseId = library().createCase(user(), {QStringLiteral("Case"), std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt, std::nullopt});
        standin::CaseFileSeed seed;
        seed.displayName = title;
        const qint64 id = library().addCaseFile(user(), *m_caseId, seed);
        return makeDocument(title, QUrl(*library().caseFileUrl(user(), id)), id);
    }
    static QList<OfflineMark> offlineMarks(const DocumentsColumnModel& column) {
        QList<OfflineMark> marks;
        for (const DocumentsRow& row : column.rows())
            marks << row.offlineMark;
        return marks;
    }
    std::optional<qint64> m_caseId;
};

TEST_F(DocumentsColumnBackend, ADeletedBookmarkReachesTheNextSyncAsADelete) {
    const LibraryDocument petition = caseFile(QStringLiteral("Petition"));
    const LibraryProject project = makeProject(QStringLiteral("Sharma"), {petition});
    loadLibrary({project});
    std::unique_ptr<ReaderShellState> state = makeState(project.id);
    DocumentsColumnModel column(state.get());
    std::shared_ptr<WorkspaceController> workspace = model->workspace(project.id);
    ASSERT_TRUE(workspace->isRemote());
    const WorkspaceObject bookmark = await(workspace->addBookmark(petition.id, 1, QStringLiteral("Prayer")));
    await(workspace->sync());
    column.toggleExpanded(petition.id);
    ASSERT_EQ(column.rowCount(), 2);

    column.deleteBookmark(bookmark.id);
    ASSERT_TRUE(waitUntil([&] { return column.rowCount() == 1; }));
    const int syncsBefore = countOf("POST", "/api/reader/sync");
    await(workspace->sync());
    const auto syncs = requestsTo("POST", "/api/reader/sync");
    QJsonArray pushed;
    for (size_t i = size_t(syncsBefore); i < syncs.size(); ++i)
        for (const QJsonValue& change :
             QJsonDocument::fromJson(syncs[i].body).object().value("changes").toArray())
            pushed.append(change);
    ASSERT_EQ(pushed.size(), 1);
    const QJsonObject change = pushed[0].toObject();
    EXPECT_EQ(change.value("op").toString(), QStringLiteral("delete"));
    EXPECT_EQ(QUuid(change.value("entityId").toString()), bookmark.id);
}

TEST_F(DocumentsColumnBackend, TheOfflineSaveShowsOnlyInTheColumnOfItsProject) {
    const LibraryDocument one = caseFile(QStringLiteral("one"));
    const LibraryDocument two = caseFile(QStringLiteral("two"));
    const LibraryProject saved = makeProject(QStringLiteral("Saved"), {one, two});
    const LibraryProject other = makeProject(QStringLiteral("Other"), {caseFile(QStringLiteral("three"))});
    loadLibrary({saved, other});
    std::unique_ptr<ReaderShellState> savedState = makeState(saved.id);
    std::unique_ptr<ReaderShellState> otherState = makeState(other.id);
    DocumentsColumnModel savedColumn(savedState.get());
    DocumentsColumnModel otherColumn(otherState.get());
    EXPECT_TRUE(savedColumn.hasOfflinePending());
    EXPECT_EQ(offlineMarks(savedColumn), (QList<OfflineMark>{OfflineMark::NotSaved, OfflineMark::NotSaved}));

    struct Seen {
        std::optional<ReaderModel::OfflineProgress> pill;
        QList<OfflineMark> marks;
        std::optional<ReaderModel::OfflineProgress> otherPill;
        QList<OfflineMark> otherMarks;
    };
    QList<Seen> seen;
    QObject::connect(&savedColumn, &DocumentsColumnModel::offlineProgressChanged, &savedColumn, [&] {
        seen.append({savedColumn.offlineProgress(), offlineMarks(savedColumn), otherColumn.offlineProgress(),
                     offlineMarks(otherColumn)});
    });
    savedColumn.saveCaseOffline();
    ASSERT_TRUE(waitUntil([&] { return !model->isDownloadingOffline(saved.id); }));

    ASSERT_GE(seen.size(), 3);
    using P = ReaderModel::OfflineProgress;
    EXPECT_EQ(seen[0].pill, (P{saved.id, 0, 2}));
    EXPECT_EQ(seen[0].marks, (QList<OfflineMark>{OfflineMark::Saving, OfflineMark::Saving}));
    EXPECT_EQ(seen[1].pill, (P{saved.id, 1, 2}));
    EXPECT_EQ(seen[1].marks, (QList<OfflineMark>{OfflineMark::None, OfflineMark::Saving}));
    for (const Seen& s : seen) {
        EXPECT_EQ(s.otherPill, std::nullopt) << "another project's save shows nothing here";
        EXPECT_EQ(s.otherMarks, QList<OfflineMark>{OfflineMark::NotSaved});
    }
    EXPECT_EQ(seen.last().pill, std::nullopt) << "the pill goes when the run ends";
    EXPECT_EQ(offlineMarks(savedColumn), (QList<OfflineMark>{OfflineMark::None, OfflineMark::None}));
    EXPECT_FALSE(savedColumn.hasOfflinePending());
}

TEST_F(DocumentsColumnBackend, SwitchingProjectsHidesThePillWhileTheSaveGoesOn) {
    const LibraryProject saved = makeProject(QStringLiteral("Saved"), {caseFile("one"), caseFile("two")});
    const LibraryProject other = makeProject(QStringLiteral("Other"), {caseFile(QStringLiteral("three"))});
    loadLibrary({saved, other});
    std::unique_ptr<ReaderShellState> state = makeState(saved.id);
    DocumentsColumnModel column(state.get());
    column.saveCaseOffline();
    ASSERT_TRUE(column.offlineProgress());
    state->setSelectedProject(other.id);
    EXPECT_FALSE(column.offlineProgress());
    EXPECT_TRUE(model->isDownloadingOffline(saved.id));
    state->setSelectedProject(saved.id);
    EXPECT_TRUE(column.offlineProgress()) << "no event has run, so the save is still under way";
    ASSERT_TRUE(waitUntil([&] { return !model->isDownloadingOffline(saved.id); }));
}

TEST_F(DocumentsColumnBackend, LinkingAndUnlinkingChangeTheProjectsCase) {
    const qint64 caseId =
        library().createCase(user(), {QStringLiteral("Sharma v. State"), QStringLiteral("MHHC010045672024"),
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    standin::CaseFileSeed seed;
    seed.displayName = QStringLiteral("Plaint");
    library().addCaseFile(user(), caseId, seed);
    const LibraryProject project = makeProject(QStringLiteral("Sharma"));
    loadLibrary({project});
    std::unique_ptr<ReaderShellState> state = makeState(project.id);
    DocumentsColumnModel column(state.get());
    int changes = 0;
    QObject::connect(&column, &DocumentsColumnModel::projectChanged, &column, [&] { ++changes; });

    column.chooseCase();
    ASSERT_TRUE(state->casePicker()->showCasePicker());
    ASSERT_TRUE(waitUntil([&] { return !state->casePicker()->casesLoading(); }));
    ASSERT_EQ(state->casePicker()->availableCases().size(), 1);
    state->linkChosenCase(project.id, state->casePicker()->availableCases()[0]);
    ASSERT_TRUE(waitUntil([&] { return column.currentProject()->cnr.has_value(); }));
    EXPECT_EQ(column.currentProject()->cnr, QStringLiteral("MHHC010045672024"));
    ASSERT_TRUE(waitUntil([&] { return state->selectedDocument().has_value(); }));
    EXPECT_EQ(titles(column), QStringList{"Plaint"});
    EXPECT_GT(changes, 0);

    const std::optional<QUuid> open = state->selectedDocument();
    column.unlinkCase();
    ASSERT_TRUE(waitUntil([&] { return !column.currentProject()->cnr.has_value(); }));
    EXPECT_EQ(state->selectedDocument(), open) << "unlinking leaves the selection alone";
}

} // namespace
