/*
 * Tests ReaderModel state that needs no backend traffic. The tests cover initial values and fixed
 * ids, lookups by project and document id, and the canSync rule. They also cover backend
 * configuration, when change signals fire, per-account library files, project creation, and
 * equality and hashing of library records. Each test builds its own LibraryEnvironment, so no
 * state carries from one test to the next. SignalCount counts the emissions of one signal so that
 * the tests can tell real changes from repeated ones.
 */
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Wraps a fixed string as a TokenProvider coroutine that yields that same token on every call.
TokenProvider fixedToken(QString token) {
    return [token]() -> QCoro::Task<std::optional<QString>> {
        co_return token;
    };
}

TEST(ReaderModelState, StartsEmpty) {
    LibraryEnvironment env;
    auto model = env.makeModel();
    EXPECT_TRUE(model->projects().isEmpty());
    EXPECT_TRUE(model->workspaces().isEmpty());
    // The contract version and both reserved project ids are fixed values that callers can compare
    // against.
    EXPECT_EQ(ReaderModel::contractVersion(), QStringLiteral("1.0.0"));
    EXPECT_FALSE(model->apiBaseURL());
    EXPECT_FALSE(model->tokenProvider());
    EXPECT_FALSE(model->offlineProgress());
    EXPECT_FALSE(model->lastActionMessage());
    EXPECT_TRUE(model->accountKey().isEmpty());
    EXPECT_EQ(ReaderModel::demoProjectId.toString(QUuid::WithoutBraces),
              "11111111-1111-1111-1111-111111111111");
    EXPECT_EQ(ReaderModel::importedProjectId.toString(QUuid::WithoutBraces),
              "44444444-4444-4444-4444-444444444444");
}

// Copies keep their ids, so "twin" shares first's id and "A twin" shares a's id; each lookup must
// return the earlier entry in list order.
TEST(ReaderModelState, LookupsTakeTheFirstMatch) {
    LibraryEnvironment env;
    LibraryDocument first = makeDocument(QStringLiteral("first"));
    LibraryDocument twin = first;
    twin.title = QStringLiteral("twin");
    LibraryDocument other = makeDocument(QStringLiteral("other"));
    LibraryProject a = makeProject(QStringLiteral("A"), {first, twin});
    LibraryProject aTwin = a;
    aTwin.title = QStringLiteral("A twin");
    LibraryProject b = makeProject(QStringLiteral("B"), {other});
    // The model is built straight from a project list, without reading any file.
    ReaderModel model(env.environment(), {a, aTwin, b});

    // An absent id finds nothing, just as an unknown id does.
    EXPECT_FALSE(model.project(std::nullopt));
    EXPECT_FALSE(model.project(QUuid::createUuid()));
    EXPECT_EQ(model.project(a.id)->title, QStringLiteral("A"));
    EXPECT_EQ(model.document(a.id, first.id)->title, QStringLiteral("first"));
    EXPECT_FALSE(model.document(std::nullopt, first.id));
    EXPECT_FALSE(model.document(a.id, std::nullopt));
    // A document is searched only inside the named project, so other's id fails under a even
    // though b holds it.
    EXPECT_FALSE(model.document(a.id, other.id)) << "documents of other projects are not searched";
    EXPECT_FALSE(model.document(QUuid::createUuid(), first.id));
}

// canSync requires syncing to be on and the project not to be the demonstration one. It also
// requires the project to have no documents or at least one with a URL. For example, three
// URL-less documents give false, while adding one with a URL gives true, and a local file URL
// counts as one.
TEST(ReaderModelState, CanSync) {
    const QUrl link("https://f.example/a.pdf");
    struct Case {
        const char* name;
        LibraryProject project;
        bool syncs;
    };
    LibraryProject demo = makeProject(QStringLiteral("Demo"), {makeDocument("d", link)});
    demo.id = ReaderModel::demoProjectId;
    const Case cases[] = {
        {"no documents", makeProject("P"), true},
        {"documents without a URL",
         makeProject("P", {makeDocument("a"), makeDocument("b"), makeDocument("c")}), false},
        {"one document with a URL", makeProject("P", {makeDocument("a"), makeDocument("b", link)}), true},
        {"a local file counts", makeProject("P", {makeDocument("a", QUrl::fromLocalFile("/x.pdf"))}), true},
        {"syncing off", makeProject("P", {}, false), false},
        {"demonstration project", demo, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReaderModel::canSync(c.project), c.syncs) << c.name;
}

// backendContext exists only when there is both a base URL and a non-empty token provider.
TEST(ReaderModelState, BackendContextNeedsBoth) {
    LibraryEnvironment env;
    auto model = env.makeModel();
    EXPECT_FALSE(model->backendContext());
    SignalCount urlChanges(model.get(), &ReaderModel::apiBaseURLChanged);
    SignalCount tokenChanges(model.get(), &ReaderModel::tokenProviderChanged);
    // Passing {} leaves the provider empty, so this call sets only the URL.
    model->configureBackend(QUrl("http://127.0.0.1:1"), {});
    EXPECT_FALSE(model->backendContext()) << "a base URL alone is no backend";
    model->configureBackend(QUrl("http://127.0.0.1:1"), fixedToken("t"));
    ASSERT_TRUE(model->backendContext());
    EXPECT_EQ(model->backendContext()->baseURL(), QUrl("http://127.0.0.1:1"));
    // The URL signal fires once because the second call repeats the same URL. The provider signal
    // fires on both calls, even though the first one replaces an empty provider with another empty
    // one.
    EXPECT_EQ(urlChanges.count, 1) << "the same URL again is no change";
    EXPECT_EQ(tokenChanges.count, 2) << "the provider always notifies";
}

// Each signal fires only when its value really changes, and a repeated setter call emits nothing.
TEST(ReaderModelState, ChangeSignalsOnlyOnRealChange) {
    LibraryEnvironment env;
    auto model = env.makeModel();
    SignalCount projects(model.get(), &ReaderModel::projectsChanged);
    SignalCount key(model.get(), &ReaderModel::accountKeyChanged);
    SignalCount workspaces(model.get(), &ReaderModel::workspacesChanged);

    // Switching to a new account emits accountKeyChanged and workspacesChanged once each, but not
    // projectsChanged, because the project list stays empty.
    model->setAccount(QStringLiteral("u")); // empty file: the list stays empty
    EXPECT_EQ(projects.count, 0);
    EXPECT_EQ(key.count, 1);
    EXPECT_EQ(workspaces.count, 1);
    model->setAccount(QStringLiteral("u"));
    EXPECT_EQ(key.count, 1) << "the same account again does nothing";
    EXPECT_EQ(workspaces.count, 1);

    const LibraryProject created = model->createProject(QStringLiteral("P"));
    EXPECT_EQ(projects.count, 1);
    // New projects start with syncing on, so enabling it again emits nothing and turning it off is
    // the second projects change.
    model->setSyncEnabled(true, created.id); // unchanged
    EXPECT_EQ(projects.count, 1);
    model->setSyncEnabled(false, created.id);
    EXPECT_EQ(projects.count, 2);
}

// Each account keeps its own library file: b starts empty, and switching back to a reads only A's
// project.
TEST(ReaderModelState, SwitchingAccountsReadsEachFile) {
    LibraryEnvironment env;
    auto model = env.makeModel();
    model->setAccount(QStringLiteral("a"));
    model->createProject(QStringLiteral("A's"));
    model->setAccount(QStringLiteral("b"));
    EXPECT_TRUE(model->projects().isEmpty());
    model->createProject(QStringLiteral("B's"));
    model->setAccount(QStringLiteral("a"));
    ASSERT_EQ(model->projects().size(), 1);
    EXPECT_EQ(model->projects()[0].title, QStringLiteral("A's"));
}

// Titles are trimmed of surrounding whitespace, and an empty or all-blank title becomes "Untitled
// Project".
TEST(ReaderModelState, CreateProjectTitles) {
    struct Case {
        QString name;
        QString title;
    };
    const Case cases[] = {
        {QStringLiteral(" \n\t "), QStringLiteral("Untitled Project")},
        {QStringLiteral(""), QStringLiteral("Untitled Project")},
        {QStringLiteral("  Brief \n"), QStringLiteral("Brief")},
    };
    LibraryEnvironment env;
    auto model = env.makeModel();
    model->setAccount(QStringLiteral("u"));
    for (const Case& c : cases) {
        const LibraryProject created = model->createProject(c.name);
        EXPECT_EQ(created.title, c.title);
        // Each new project is put first in the list, and it starts with syncing on, cnr unset and
        // no documents.
        EXPECT_EQ(model->projects().first(), created) << "new projects go first";
        EXPECT_TRUE(created.syncEnabled);
        EXPECT_FALSE(created.cnr);
        EXPECT_TRUE(created.documents.isEmpty());
    }
}

// Each variant changes one field of base. Every variant must differ from base both under == and
// under qHash, so no field is left out of either.
TEST(LibraryRecords, EqualityAndHashCoverEveryField) {
    const LibraryDocument base = makeDocument(QStringLiteral("D"), QUrl("https://f.example/x.pdf"), 3);
    QList<LibraryDocument> variants;
    auto vary = [&](auto change) {
        LibraryDocument d = base;
        change(d);
        variants.append(d);
    };
    vary([](LibraryDocument& d) { d.title = "E"; });
    vary([](LibraryDocument& d) { d.url.reset(); });
    vary([](LibraryDocument& d) {
        d.annotations.append(
            ReaderAnnotation{QUuid(), ReaderAnnotation::Kind::Highlight, 0, {}, "#FFD60A", {}});
    });
    vary([](LibraryDocument& d) { d.fileId.reset(); });
    vary([](LibraryDocument& d) { d.uploaded = true; });
    vary([](LibraryDocument& d) { d.folder = "Orders"; });
    vary([](LibraryDocument& d) { d.aiStatus = "completed"; });
    vary([](LibraryDocument& d) { d.uploadError = ""; });
    for (const LibraryDocument& v : variants) {
        EXPECT_NE(v, base);
        EXPECT_NE(qHash(v), qHash(base));
    }
    LibraryDocument copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(qHash(copy), qHash(base));

    const LibraryDocument other = makeDocument(QStringLiteral("O"));
    const LibraryProject p = makeProject("P", {base, other});
    // The same documents in another order make a different project and hash, so document order is
    // part of a project's identity.
    LibraryProject swapped = p;
    swapped.documents = {other, base};
    EXPECT_NE(p, swapped);
    EXPECT_NE(qHash(p), qHash(swapped));
}

} // namespace
