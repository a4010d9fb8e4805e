/*
 * Tests how the library is kept on disk for each account. It covers naming the file from the user
 * id, encoding projects and documents as compact JSON with a fixed set and order of keys, and
 * reading them back with defaults, refusals and kept-aside damaged files. It also covers reporting
 * and retrying failed saves, writing away from the GUI thread, taking over legacy files, and
 * removing stale temporaries. Most tests build a LibraryEnvironment, make a model and call
 * setAccount, which loads that account's file. LibraryFile::storedProject, encode and write are
 * also called directly to produce or check file bytes. The environment's test clock drives save
 * retries and file ages.
 */
#include "library/LibraryFile.h"

#include "AsyncTest.h"
#include "LibraryTestSupport.h"
#include "library/LibraryFileStore.h"
#include "library/ProjectList.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// An unparsable or non-object document gives an empty object, so a comparison against an expected
// object fails instead of throwing.
QJsonObject parse(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// Each '/' becomes '_', so "a/b/c" gives "a_b_c". No user id gives "local", an empty id stays
// empty, and letters, digits, '.' and '-' pass through unchanged.
TEST(LibraryAccountKey, KeyFromUserId) {
    struct Case {
        std::optional<QString> userId;
        QString key;
    };
    const Case cases[] = {
        {QStringLiteral("ab/c"), QStringLiteral("ab_c")},
        {QStringLiteral("a/b/c"), QStringLiteral("a_b_c")},
        {std::nullopt, QStringLiteral("local")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("Uid.9-x"), QStringLiteral("Uid.9-x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryFile::accountKey(c.userId), c.key) << c.userId.value_or("<none>").toStdString();
}

// The key names the library file. With an empty key, no file appears even after a project is
// created, while the project still exists in memory.
TEST(LibraryAccountKey, SwitchNamesTheFileAndEmptyKeyWritesNothing) {
    struct Case {
        std::optional<QString> userId;
        std::optional<QString> file; // nothing: no file may appear
    };
    const Case cases[] = {
        {QStringLiteral("ab/c"), QStringLiteral("tavrin-library-ab_c.json")},
        {std::nullopt, QStringLiteral("tavrin-library-local.json")},
        {QStringLiteral(""), std::nullopt},
    };
    for (const Case& c : cases) {
        LibraryEnvironment env;
        auto model = env.makeModel();
        model->setAccount(c.userId);
        model->createProject(QStringLiteral("Brief"));
        EXPECT_EQ(model->projects().size(), 1);
        // Waits for the background writer so that the directory listing sees the finished write.
        env.libraryWriter->wait();
        const QStringList files = QDir(env.documents()).entryList(QDir::Files);
        if (c.file)
            EXPECT_EQ(files, QStringList{*c.file});
        else
            EXPECT_TRUE(files.isEmpty()) << files.join(',').toStdString();
    }
}

TEST(LibraryFileWrite, SaveWritesTheAccountFile) {
    LibraryEnvironment env;
    auto model = env.makeModel();
    model->setAccount(QStringLiteral("u"));
    // The expected object shows the stored form: the title trimmed of surrounding whitespace, the
    // id in upper case without braces, syncEnabled true, and an empty documents array.
    const LibraryProject created = model->createProject(QStringLiteral("  Brief \n"));
    const QJsonObject expected{
        {"projects", QJsonArray{QJsonObject{{"id", created.id.toString(QUuid::WithoutBraces).toUpper()},
                                            {"title", "Brief"},
                                            {"documents", QJsonArray{}},
                                            {"syncEnabled", true}}}}};
    EXPECT_EQ(parse(env.readFile("tavrin-library-u.json")), expected);
}

// A library file that cannot be written (here a folder stands in its place) keeps the library in
// memory, says so once, and is written as soon as a retry on the clock finds the way clear.
TEST(LibraryFileWrite, AFailedSaveIsReportedOnceAndRetriedUntilItLands) {
    LibraryEnvironment env;
    auto model = env.makeModel();
    model->setAccount(QStringLiteral("u"));
    // A folder at the file's path makes every write fail until the folder is removed.
    ASSERT_TRUE(QDir().mkpath(env.documentsFile("tavrin-library-u.json")));
    SignalCount reports(model.get(), &ReaderModel::saveFailureChanged);

    model->createProject(QStringLiteral("First"));
    // The failure is known only after the background write has run, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return model->saveFailure().has_value(); })) << "known once written";
    EXPECT_TRUE(model->saveFailure()->startsWith(QStringLiteral("Couldn't save your library")));
    model->createProject(QStringLiteral("Second"));
    // The writer is drained and queued signals delivered, so a second report would already be
    // counted.
    env.libraryWriter->wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.count, 1) << "reported once while it keeps failing";
    EXPECT_EQ(model->projects().size(), 2) << "nothing in memory is dropped";

    // One sleeper on the test clock is the waiting retry. Advancing by kSaveRetryDelay wakes it;
    // the write fails again, and a new retry waits.
    ASSERT_TRUE(waitUntil([&] { return env.clock->sleeperCount() == 1; })) << "one retry waits";
    env.clock->advance(ReaderModel::kSaveRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return env.clock->sleeperCount() == 1; })) << "still failing: it waits again";
    EXPECT_TRUE(model->saveFailure());
    EXPECT_EQ(reports.count, 1);

    // With the folder gone, the next retry writes both projects, clears the failure and reports it
    // once more. No retry is left waiting.
    ASSERT_TRUE(QDir(env.documentsFile("tavrin-library-u.json")).removeRecursively());
    env.clock->advance(ReaderModel::kSaveRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return !model->saveFailure(); }));
    EXPECT_EQ(reports.count, 2) << "the recovery is reported";
    EXPECT_EQ(parse(env.readFile("tavrin-library-u.json")).value("projects").toArray().size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(env.clock->sleeperCount(), 0);
}

// The window never waits for the disk: with the disk held up (by the test) a save returns at once, the
// write runs on another thread, a save of what is already on its way writes nothing, and the newest
// library is in the file, written last, once the store is gone (as at the program's end).
TEST(LibraryFileWrite, WrittenOffTheGuiThreadNewestLastAndWholeByTheEnd) {
    LibraryEnvironment env;
    ProjectList projects({makeProject(QStringLiteral("Bail"))});
    QThread* const gui = QThread::currentThread();
    QSemaphore diskFree;
    std::atomic<QThread*> writingThread = nullptr;
    std::atomic<int> writes = 0;
    // Records which thread wrote and how many writes ran. Off the GUI thread it blocks on
    // diskFree, so the test decides when the disk is free.
    const auto heldWrite = [&](const QString& path, const QByteArray& bytes) {
        writingThread = QThread::currentThread();
        ++writes;
        if (QThread::currentThread() != gui)
            diskFree.acquire();
        return LibraryFile::write(path, bytes);
    };
    auto store = std::make_unique<LibraryFileStore>(env.documents(), env.clock, projects, nullptr, heldWrite);
    store->open(QStringLiteral("u"));
    store->save();
    EXPECT_NE(writingThread.load(), gui) << "the GUI thread wrote the file";
    // This save repeats what is already queued. Together with the save after the change, writes
    // ends at 2, and release(2) supplies exactly those two permits.
    store->save();
    projects.setProjects({makeProject(QStringLiteral("Bail")), makeProject(QStringLiteral("Appeal"))});
    store->save();
    EXPECT_FALSE(QFileInfo::exists(env.documentsFile("tavrin-library-u.json"))) << "the disk is held";
    diskFree.release(2);
    // Destroying the store lets the held writes finish, so the file read afterwards holds the
    // newest library with Appeal second.
    store.reset();
    EXPECT_NE(writingThread.load(), gui);
    EXPECT_EQ(writes.load(), 2) << "an unchanged library is not written again";
    const QJsonArray stored = parse(env.readFile("tavrin-library-u.json")).value("projects").toArray();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].toObject().value("title").toString(), QStringLiteral("Appeal"));
}

// storedProject keeps an imported file as a path relative to the documents folder. Case files and
// orders keep their fileId and remoteURL, while the folder, aiStatus and uploadError are dropped.
// Files outside the folder, or escaping it through "..", keep no location. cnr is written only
// when set. The empty project is stored under importedProjectId's fixed uuid.
TEST(LibraryFileWrite, SavedFileHoldsTheTableKeysAndNothingElse) {
    LibraryEnvironment env;
    const QUuid projectId = QUuid::fromString(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}"));
    LibraryDocument imported =
        makeDocument(QStringLiteral("Petition"), QUrl::fromLocalFile(env.documentsFile("imports/ABC.pdf")));
    LibraryDocument caseFile =
        makeDocument(QStringLiteral("Annexure"), QUrl("https://files.example/42.pdf"), 42);
    LibraryDocument order =
        makeDocument(QStringLiteral("Order 7"), QUrl("https://files.example/o.pdf"), -1'000'000'005);
    order.folder = LibraryDocument::ordersFolder();
    order.aiStatus = QStringLiteral("completed");
    order.uploadError = QStringLiteral("refused");
    LibraryDocument outside =
        makeDocument(QStringLiteral("Outside"), QUrl::fromLocalFile(env.root.filePath("x.pdf")));
    LibraryDocument sneaky =
        makeDocument(QStringLiteral("Sneaky"), QUrl::fromLocalFile(env.documents() + "/imports/../../y.pdf"));
    LibraryDocument bare = makeDocument(QStringLiteral("Bare"));
    bare.uploaded = true;
    const LibraryProject project{projectId,
                                 QStringLiteral("Sharma v. State"),
                                 {imported, caseFile, order, outside, sneaky, bare},
                                 false,
                                 QStringLiteral("CNR1")};
    const LibraryProject empty{ReaderModel::importedProjectId, QString(), {}, true, std::nullopt};

    QList<LibraryFile::StoredProject> stored{LibraryFile::storedProject(project, env.documents()),
                                             LibraryFile::storedProject(empty, env.documents())};
    const QJsonObject written = parse(LibraryFile::encode(stored));

    auto doc = [](const LibraryDocument& d, QJsonObject extra) {
        extra.insert("id", d.id.toString(QUuid::WithoutBraces).toUpper());
        extra.insert("title", d.title);
        return extra;
    };
    const QJsonObject expected{
        {"projects",
         QJsonArray{
             QJsonObject{{"id", "0A1B2C3D-0000-4000-8000-000000000001"},
                         {"title", "Sharma v. State"},
                         {"syncEnabled", false},
                         {"cnr", "CNR1"},
                         {"documents",
                          QJsonArray{doc(imported, {{"path", "imports/ABC.pdf"}, {"uploaded", false}}),
                                     doc(caseFile, {{"fileId", 42},
                                                    {"remoteURL", "https://files.example/42.pdf"},
                                                    {"uploaded", false}}),
                                     doc(order, {{"fileId", -1000000005},
                                                 {"remoteURL", "https://files.example/o.pdf"},
                                                 {"uploaded", false}}),
                                     doc(outside, {{"uploaded", false}}), doc(sneaky, {{"uploaded", false}}),
                                     doc(bare, {{"uploaded", true}})}}},
             QJsonObject{{"id", "44444444-4444-4444-4444-444444444444"},
                         {"title", ""},
                         {"syncEnabled", true},
                         {"documents", QJsonArray{}}}}}};
    EXPECT_EQ(written, expected) << QJsonDocument(written).toJson().toStdString();
}

TEST(LibraryFileWrite, CompactWithKeysInFileOrder) {
    const QUuid id = QUuid::fromString(QStringLiteral("{AAAAAAAA-0000-4000-8000-000000000001}"));
    const QUuid docId = QUuid::fromString(QStringLiteral("{BBBBBBBB-0000-4000-8000-000000000002}"));
    // The document record's fields are given in order: id, title, path, fileId, an absent
    // remoteURL, and uploaded.
    LibraryFile::StoredProject project{
        id, "T \"q\"", {{docId, "D", "imports/a.pdf", -7, std::nullopt, true}}, true, "C"};
    // Keys appear in a fixed order, and an absent remoteURL is left out. The embedded quotes are
    // escaped, and the output has no spaces or newlines.
    EXPECT_EQ(LibraryFile::encode({project}),
              QByteArray(
                  R"({"projects":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","title":"T \"q\"",)"
                  R"("documents":[{"id":"BBBBBBBB-0000-4000-8000-000000000002","title":"D",)"
                  R"("path":"imports/a.pdf","fileId":-7,"uploaded":true}],"syncEnabled":true,"cnr":"C"}]})"));
}

// Each case splices extra keys into a one-project, one-document file, loads it through setAccount,
// and checks the fields that come back.
TEST(LibraryFileRead, StoredFieldsAndTheirDefaults) {
    const QString p = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
    const QString d = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"); // lower case reads too
    struct Case {
        const char* name;
        QString document; // the document object's extra keys
        QString project;  // the project object's extra keys
        std::function<void(const LibraryProject&, const LibraryEnvironment&)> check;
    };
    const Case cases[] = {
        {"defaults", "", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_TRUE(p.syncEnabled);
             EXPECT_FALSE(p.cnr);
             EXPECT_FALSE(p.documents[0].uploaded);
             EXPECT_FALSE(p.documents[0].url);
             EXPECT_FALSE(p.documents[0].fileId);
             EXPECT_FALSE(p.documents[0].folder);
         }},
        {"nulls read as absent", R"(,"uploaded":null,"fileId":null,"path":null)",
         R"(,"syncEnabled":null,"cnr":null)",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_TRUE(p.syncEnabled);
             EXPECT_FALSE(p.cnr);
             EXPECT_FALSE(p.documents[0].uploaded);
             EXPECT_FALSE(p.documents[0].fileId);
         }},
        {"stored values", R"(,"uploaded":true,"fileId":42)", R"(,"syncEnabled":false,"cnr":"DLHC01")",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_FALSE(p.syncEnabled);
             EXPECT_EQ(p.cnr, QStringLiteral("DLHC01"));
             EXPECT_TRUE(p.documents[0].uploaded);
             EXPECT_EQ(p.documents[0].fileId, 42);
         }},
        {"path wins over remoteURL", R"(,"path":"imports/X.pdf","remoteURL":"https://files.example/x.pdf")",
         "",
         [](const LibraryProject& p, const LibraryEnvironment& env) {
             EXPECT_EQ(p.documents[0].url, QUrl::fromLocalFile(env.documentsFile("imports/X.pdf")));
         }},
        {"remoteURL", R"(,"remoteURL":"https://files.example/x.pdf")", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_EQ(p.documents[0].url, QUrl("https://files.example/x.pdf"));
         }},
        {"unparsable remoteURL", R"(,"remoteURL":"http://[::1")", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_FALSE(p.documents[0].url);
         }},
        {"plain http elsewhere is no link", R"(,"remoteURL":"http://files.example/x.pdf")", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_FALSE(p.documents[0].url);
         }},
        {"path leaving Documents is refused", R"(,"path":"imports/../../secret.pdf")", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_FALSE(p.documents[0].url);
         }},
        {"refused path falls back to the link", R"(,"path":"../x.pdf","remoteURL":"https://f.example/x.pdf")",
         "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_EQ(p.documents[0].url, QUrl("https://f.example/x.pdf"));
         }},
        {"court order is recognised again", R"(,"fileId":-1000000005,"uploaded":false)", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_EQ(p.documents[0].folder, QStringLiteral("Orders"));
         }},
        {"order boundary", R"(,"fileId":-1000000000)", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_EQ(p.documents[0].folder, QStringLiteral("Orders"));
         }},
        {"upload is no order", R"(,"fileId":-42,"uploaded":false)", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_FALSE(p.documents[0].folder);
         }},
        {"uploaded document with a large id is no order", R"(,"fileId":-1000000005,"uploaded":true)", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_FALSE(p.documents[0].folder);
         }},
        {"64-bit file id kept exactly", R"(,"fileId":9007199254740993)", "",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_EQ(p.documents[0].fileId, 9007199254740993LL);
         }},
        {"unknown keys ignored", R"(,"colour":"red")", R"(,"extra":[1,2])",
         [](const LibraryProject& p, const LibraryEnvironment&) {
             EXPECT_EQ(p.documents.size(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryEnvironment env;
        // %3 adds the document's extra keys and %4 the project's. Each non-empty insert starts
        // with its own comma.
        const QString json = QStringLiteral(R"({"projects":[{"id":"%1","title":"P","documents":[)"
                                            R"({"id":"%2","title":"D"%3}]%4}]})")
                                 .arg(p, d, c.document, c.project);
        env.writeFile("tavrin-library-u.json", json.toUtf8());
        auto model = env.makeModel();
        model->setAccount(QStringLiteral("u"));
        ASSERT_EQ(model->projects().size(), 1);
        ASSERT_EQ(model->projects()[0].documents.size(), 1);
        EXPECT_EQ(model->projects()[0].documents[0].id.toString(QUuid::WithoutBraces), d);
        c.check(model->projects()[0], env);
    }
}

// A file that cannot be decoded loads as an empty library and stays as it is until the first save.
// Causes include not JSON, the wrong top-level type, missing documents or title, a braced or
// malformed id, and wrongly typed values such as a string or fractional fileId. That save keeps
// the damaged bytes under an ".unreadable-" name, and the new library then reads back normally.
TEST(LibraryFileRead, UndecodableFileIsEmptyAndKeptAsideAtTheFirstSave) {
    const char* cases[] = {
        "not json",
        R"([])",
        R"({})",
        R"({"projects":{}})",
        R"({"projects":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","title":"P"}]})", // no documents
        R"({"projects":[{"id":"not-a-uuid","title":"P","documents":[]}]})",
        R"({"projects":[{"id":"{AAAAAAAA-0000-4000-8000-000000000001}","title":"P","documents":[]}]})",
        R"({"projects":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","title":7,"documents":[]}]})",
        R"({"projects":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","title":"P","documents":[],"syncEnabled":"yes"}]})",
        R"({"projects":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","title":"P","documents":[)"
        R"({"id":"BBBBBBBB-0000-4000-8000-000000000002","title":"D","fileId":"42"}]}]})",
        R"({"projects":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","title":"P","documents":[)"
        R"({"id":"BBBBBBBB-0000-4000-8000-000000000002","title":"D","fileId":1.5}]}]})",
        R"({"projects":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","title":"P","documents":[)"
        R"({"id":"BBBBBBBB-0000-4000-8000-000000000002"}]}]})",
    };
    for (const char* damaged : cases) {
        SCOPED_TRACE(damaged);
        LibraryEnvironment env;
        env.writeFile("tavrin-library-u.json", damaged);
        auto model = env.makeModel();
        model->setAccount(QStringLiteral("u"));
        EXPECT_TRUE(model->projects().isEmpty());
        EXPECT_EQ(env.readFile("tavrin-library-u.json"), QByteArray(damaged)) << "kept until the next save";

        model->createProject(QStringLiteral("New"));
        EXPECT_EQ(env.readFile("tavrin-library-u.json.unreadable-20260101T090000"), QByteArray(damaged));
        auto reread = env.makeModel();
        reread->setAccount(QStringLiteral("u"));
        ASSERT_EQ(reread->projects().size(), 1);
        EXPECT_EQ(reread->projects()[0].title, QStringLiteral("New"));
    }
}

// Writing and then reading keeps titles exactly, including a leading U+FEFF in the project title
// and a lone surrogate in the document title. It also keeps the url and the uploaded flag. It
// drops aiStatus, uploadError and annotations, while the order comes back equal to the original,
// folder included.
TEST(LibraryFileRead, RoundTripDropsWhatTheFileDoesNotKeep) {
    LibraryEnvironment env;
    LibraryDocument upload =
        makeDocument(QStringLiteral("Reply"), QUrl::fromLocalFile(env.documentsFile("imports/R.pdf")));
    upload.uploaded = true;
    upload.aiStatus = QStringLiteral("processing");
    upload.uploadError = QStringLiteral("This file was refused by the server.");
    upload.annotations.append(ReaderAnnotation{QUuid::createUuid(),
                                               ReaderAnnotation::Kind::Underline,
                                               2,
                                               {Quad{1, 2, 3, 4}},
                                               QStringLiteral("#0A84FF"),
                                               QStringLiteral("q")});
    LibraryDocument order =
        makeDocument(QStringLiteral("Order 1"), QUrl("https://files.example/o1.pdf"), -1'000'000'001);
    order.folder = LibraryDocument::ordersFolder();
    // Titles kept exactly: a U+FEFF first, a lone surrogate.
    const QString title = QChar(0xfeff) + QStringLiteral("Matter");
    upload.title += QChar(0xd800);
    const LibraryProject project = makeProject(title, {upload, order}, false, QStringLiteral("C"));

    auto reader = env.makeModel();
    // Write v's file from the records directly and read it through the model.
    LibraryFile::write(env.documentsFile("tavrin-library-v.json"),
                       LibraryFile::encode({LibraryFile::storedProject(project, env.documents())}));
    reader->setAccount(QStringLiteral("v"));
    ASSERT_EQ(reader->projects().size(), 1);
    const LibraryProject& back = reader->projects()[0];
    EXPECT_EQ(back.title, title);
    EXPECT_FALSE(back.syncEnabled);
    ASSERT_EQ(back.documents.size(), 2);
    EXPECT_EQ(back.documents[0].url, upload.url);
    EXPECT_EQ(back.documents[0].title, upload.title);
    EXPECT_TRUE(back.documents[0].uploaded);
    EXPECT_FALSE(back.documents[0].aiStatus);
    EXPECT_FALSE(back.documents[0].uploadError);
    EXPECT_TRUE(back.documents[0].annotations.isEmpty());
    EXPECT_EQ(back.documents[1], order) << "the order comes back as an order";
}

// Without an account file, setAccount("k") renames the legacy library to the account's file. It
// also renames each legacy ws file named by a uuid to a name carrying the key, unless that name is
// taken. Names without a uuid, and other extensions, are left alone. A second account finds
// nothing to take over.
TEST(LibraryMigration, LegacyFilesTakenOverOnce) {
    const QString u1 = QStringLiteral("0A0A0A0A-0000-4000-8000-000000000001");
    const QString u2 = QStringLiteral("0b0b0b0b-0000-4000-8000-000000000002"); // lower case parses too
    LibraryEnvironment env;
    const QByteArray legacy =
        QStringLiteral(R"({"projects":[{"id":"%1","title":"Old","documents":[]}]})").arg(u1).toUtf8();
    env.writeFile("tavrin-library.json", legacy);
    env.writeFile("tavrin-ws-" + u1 + ".json", "one");
    env.writeFile("tavrin-ws-" + u2 + ".json", "two");
    env.writeFile("tavrin-ws-k-" + u2 + ".json", "taken"); // the new name of u2 exists already
    env.writeFile("tavrin-ws-notes.json", "notes");
    env.writeFile("tavrin-ws-" + u1 + ".bak", "bak");

    auto model = env.makeModel();
    model->setAccount(QStringLiteral("k"));
    ASSERT_EQ(model->projects().size(), 1);
    EXPECT_EQ(model->projects()[0].title, QStringLiteral("Old"));
    EXPECT_FALSE(env.exists("tavrin-library.json"));
    EXPECT_EQ(env.readFile("tavrin-library-k.json"), legacy);
    EXPECT_EQ(env.readFile("tavrin-ws-k-" + u1 + ".json"), "one");
    EXPECT_FALSE(env.exists("tavrin-ws-" + u1 + ".json"));
    EXPECT_EQ(env.readFile("tavrin-ws-" + u2 + ".json"), "two") << "its new name was taken";
    EXPECT_EQ(env.readFile("tavrin-ws-k-" + u2 + ".json"), "taken");
    EXPECT_TRUE(env.exists("tavrin-ws-notes.json"));
    EXPECT_TRUE(env.exists("tavrin-ws-" + u1 + ".bak"));

    // A second account finds no legacy library any more and moves nothing.
    auto other = env.makeModel();
    other->setAccount(QStringLiteral("m"));
    EXPECT_TRUE(other->projects().isEmpty());
    EXPECT_TRUE(env.exists("tavrin-ws-" + u2 + ".json"));
}

// When the account already has its own file, that file is loaded, and the legacy library and ws
// files stay where they are.
TEST(LibraryMigration, ExistingAccountFileLeavesLegacyFilesAlone) {
    const QString u1 = QStringLiteral("0A0A0A0A-0000-4000-8000-000000000001");
    LibraryEnvironment env;
    env.writeFile("tavrin-library.json", R"({"projects":[]})");
    env.writeFile("tavrin-library-k.json",
                  R"({"projects":[{"id":")" + u1.toUtf8() + R"(","title":"Mine","documents":[]}]})");
    env.writeFile("tavrin-ws-" + u1 + ".json", "one");
    auto model = env.makeModel();
    model->setAccount(QStringLiteral("k"));
    ASSERT_EQ(model->projects().size(), 1);
    EXPECT_EQ(model->projects()[0].title, QStringLiteral("Mine"));
    EXPECT_TRUE(env.exists("tavrin-library.json"));
    EXPECT_TRUE(env.exists("tavrin-ws-" + u1 + ".json"));
}

// What an interrupted atomic write leaves (where the file system has no unnamed temporary files) is
// removed at start once it is old enough; a write that may still be in progress, and files that are
// not ours, stay.
TEST(LibraryFileRead, StaleTemporariesAreRemovedAtStart) {
    LibraryEnvironment env;
    struct Case {
        const char* name;
        qint64 secondsOld;
        bool kept;
    };
    // Removed: two-hour-old leftovers named as a library, ws, chat or offline file plus a
    // six-character suffix. Kept: a minute-old one, a foreign name, a longer suffix, and the real
    // file.
    const Case cases[] = {
        {"tavrin-library-u.json.Ab12Cd", 2 * 3600, false},
        {"tavrin-ws-u-5B3F0A2E-0C4B-4F7A-9B0E-3D2C1A0B9F8E.json.x9Y8z7", 2 * 3600, false},
        {"tavrin-chat-u-5B3F0A2E-0C4B-4F7A-9B0E-3D2C1A0B9F8E.json.k3L4m5", 2 * 3600, false},
        {"offline/case-file--12.pdf.Qw12Er", 2 * 3600, false},
        {"tavrin-library-u.json.Fresh1", 60, true},
        {"notes.json.Ab12Cd", 2 * 3600, true},
        {"tavrin-library-u.json.toolong7", 2 * 3600, true},
        {"tavrin-library-u.json", 2 * 3600, true},
    };
    for (const Case& c : cases) {
        env.writeFile(QLatin1String(c.name), "{\"projects\":[]}");
        QFile file(env.documentsFile(QLatin1String(c.name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Back-dates each file's modification time from the test clock's now, so its age is
        // measured against that clock.
        ASSERT_TRUE(
            file.setFileTime(env.clock->now().addSecs(-c.secondsOld), QFileDevice::FileModificationTime));
    }
    auto model = env.makeModel();
    model->setAccount(QStringLiteral("u"));
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(env.documentsFile(QLatin1String(c.name))), c.kept) << c.name;
}

} // namespace
