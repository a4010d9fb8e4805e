/*
 * Tests how the assistant's chats persist. ChatFile handles per-account, per-project file names,
 * an exact round trip, a 400-message cap and all-or-nothing reading. Chats named by the project
 * alone move into the first account that has the project. AskController and AskControllerCache are
 * exercised around background writes, clearing, account switches, sign-out, account erasure and
 * project deletion. Free helpers lay down library files and build a ReaderModel over a temporary
 * documents folder, so each test sees only the files it wrote. Writes run off the GUI thread, so
 * tests call waitForChatWrites before reading a file back.
 */
#include "AskTestSupport.h"
#include "account/LocalAccountData.h"
#include "assistant/AskControllerCache.h"
#include "assistant/ChatFile.h"
#include "core/Settings.h"
#include "library/LibraryFile.h"
#include "library/ReaderModel.h"
#include "shell/ReaderShellState.h"
#include "sync/api/UuidText.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

namespace {

// Each message gets a fresh id and no sources, so two calls never compare equal even with the same
// number.
AskMessage message(int n, AskMessage::Role role = AskMessage::Role::User) {
    return AskMessage{QUuid::createUuid(), role, QStringLiteral("message %1").arg(n), {}};
}

// ASSERT_TRUE in a void helper only returns from the helper on failure; the calling test carries
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Writes the library file that decides which projects accountKey has. That in turn decides which
// project-only chats the account may take over when it signs in.
void writeLibrary(const QTemporaryDir& documents, const QString& accountKey, const QList<QUuid>& projects) {
    QList<LibraryFile::StoredProject> stored;
    for (const QUuid& id : projects)
        stored.append({id, QStringLiteral("Project"), {}, true, std::nullopt});
    writeFile(documents.filePath(QStringLiteral("tavrin-library-%1.json").arg(accountKey)),
              LibraryFile::encode(stored));
}

// Settings live in an ini file inside the temporary folder, so the tests read and change nothing
// outside it.
std::shared_ptr<Settings> settingsIn(const QTemporaryDir& documents) {
    return std::make_shared<Settings>(documents.filePath(QStringLiteral("settings.ini")),
                                      QSettings::IniFormat);
}

// A library model over the folder, its settings there too.
std::unique_ptr<ReaderModel> modelOver(const QTemporaryDir& documents) {
    ReaderModel::Environment environment;
    environment.documentsDirectory = documents.path();
    environment.settings = settingsIn(documents);
    return std::make_unique<ReaderModel>(environment);
}

// The file name carries the account key and the project id upper-case without braces. No documents
// folder, or an empty account key, gives no path at all.
TEST(AskChatFile, RoundTripKeepsEveryFieldAndTheFileIsTheUsersAlone) {
    QTemporaryDir dir;
    const QUuid space = QUuid::fromString(QStringLiteral("{5a7d2c41-9b3e-4f6a-8c1d-2e4b6a8c0d13}"));
    const QString path = *ChatFile::path(dir.path(), QStringLiteral("user_7"), space);
    EXPECT_TRUE(
        path.endsWith(QStringLiteral("/tavrin-chat-user_7-5A7D2C41-9B3E-4F6A-8C1D-2E4B6A8C0D13.json")));
    EXPECT_FALSE(ChatFile::path(std::nullopt, QStringLiteral("user_7"), space));
    EXPECT_FALSE(ChatFile::path(dir.path(), QString(), space)) << "no account, no file";

    AskMessage answer = message(2, AskMessage::Role::Assistant);
    answer.text = QStringLiteral("**Bold** • “quoted”\nsecond line");
    answer.sources = {AskSource{QUuid::createUuid(), QStringLiteral("FIR"), {12, 3}},
                      AskSource{QUuid::createUuid(), QStringLiteral("Order"), {}}};
    // Texts kept exactly: a U+FEFF first, a lone surrogate.
    AskMessage question = message(1);
    question.text = QChar(0xfeff) + question.text;
    answer.text += QChar(0xd800);
    const QList<AskMessage> chat{question, answer};
    // The round trip must give back both messages exactly: roles, sources with their page lists, a
    // leading U+FEFF and a lone surrogate.
    ASSERT_TRUE(ChatFile::write(path, chat));
    EXPECT_EQ(ChatFile::read(path), chat);
    // After writing, none of the group or other read and write bits are set on the file.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// Of 401 messages only the newest 400 are kept: index 0 is dropped and the order is kept.
TEST(AskChatFile, KeepsTheLast400Messages) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chat.json"));
    QList<AskMessage> chat;
    for (int n = 0; n < 401; ++n)
        chat.append(message(n));
    ASSERT_TRUE(ChatFile::write(path, chat));
    const QList<AskMessage> saved = ChatFile::read(path);
    ASSERT_EQ(saved.size(), 400);
    EXPECT_EQ(saved.first(), chat[1]);
    EXPECT_EQ(saved.last(), chat[400]);
}

// One bad entry anywhere discards the whole file. An unknown role, missing sources, a source
// without pages or an id that is not a UUID all read as an empty chat, while extra keys are
// ignored.
TEST(AskChatFile, AnyBrokenMessageGivesAnEmptyChat) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Builds one entry with the shared upper-case id; extra is spliced in just before the closing
    // brace.
    const auto entry = [&](const QString& role, const QString& extra = {}) {
        return QStringLiteral(R"({"id":"%1","role":"%2","text":"t","sources":[]%3})").arg(id, role, extra);
    };
    const struct {
        const char* name;
        QString json;
        int count;
    } cases[] = {
        {"valid, extra keys ignored", "[" + entry("user", ",\"x\":1") + "," + entry("assistant") + "]", 2},
        {"not JSON", "[{", 0},
        {"not an array", "{}", 0},
        {"unknown role", "[" + entry("user") + "," + entry("system") + "]", 0},
        {"no sources", QStringLiteral(R"([{"id":"%1","role":"user","text":"t"}])").arg(id), 0},
        {"source without pages",
         QStringLiteral(R"([{"id":"%1","role":"user","text":"t","sources":[{"id":"%1","name":"n"}]}])")
             .arg(id),
         0},
        {"bad id", R"([{"id":"x","role":"user","text":"t","sources":[]}])", 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("chat.json"));
        writeFile(path, c.json.toUtf8());
        EXPECT_EQ(ChatFile::read(path).size(), c.count) << c.name;
    }
}

// Chats written while the file was named by the project alone, one for every account on the computer,
// go to the first account to sign in whose library has that project; none replaces an account's own.
TEST(AskChatFile, AnAccountTakesOverTheChatsNamedByItsProjectsAlone) {
    QTemporaryDir documents;
    const QUuid own = QUuid::createUuid(), imported = ReaderModel::importedProjectId;
    const auto unkeyed = [&](const QUuid& id) {
        return documents.filePath(QStringLiteral("tavrin-chat-%1.json").arg(UuidText::upper(id)));
    };
    const auto chatSaying = [](const QString& text) {
        return QList<AskMessage>{AskMessage{QUuid::createUuid(), AskMessage::Role::User, text, {}}};
    };
    const auto textOf = [&](const QString& accountKey, const QUuid& id) {
        const QList<AskMessage> chat = ChatFile::read(*ChatFile::path(documents.path(), accountKey, id));
        return chat.isEmpty() ? std::string() : chat.first().text.toStdString();
    };
    // Old-style files exist for both projects, and "first" already has its own chat of the
    // imported project.
    ASSERT_TRUE(ChatFile::write(unkeyed(own), chatSaying(QStringLiteral("own, before"))));
    ASSERT_TRUE(ChatFile::write(unkeyed(imported), chatSaying(QStringLiteral("imported, before"))));
    ASSERT_TRUE(ChatFile::write(*ChatFile::path(documents.path(), QStringLiteral("first"), imported),
                                chatSaying(QStringLiteral("first's imported"))));
    // first lists both projects, second only the imported one, third only the own one.
    writeLibrary(documents, QStringLiteral("first"), {own, imported});
    writeLibrary(documents, QStringLiteral("second"), {imported});
    writeLibrary(documents, QStringLiteral("third"), {own});
    const auto model = modelOver(documents);

    // Switching to "first" takes over the old own chat and deletes the old file. The old imported
    // chat is left alone because first already has one.
    model->setAccount(QStringLiteral("first"));
    EXPECT_EQ(textOf(QStringLiteral("first"), own), "own, before");
    EXPECT_FALSE(QFile::exists(unkeyed(own)));
    EXPECT_EQ(textOf(QStringLiteral("first"), imported), "first's imported") << "replaced";
    // third lists the own project too, but its old file has already gone to first, so third gets
    // no chat.
    model->setAccount(QStringLiteral("third"));
    EXPECT_EQ(textOf(QStringLiteral("third"), own), "") << "the first account's chat";
    // second is the first account with the imported project whose own chat is missing, so it takes
    // the old file.
    model->setAccount(QStringLiteral("second"));
    EXPECT_EQ(textOf(QStringLiteral("second"), imported), "imported, before");
    EXPECT_FALSE(QFile::exists(unkeyed(imported)));
    // Taking over the old file for second leaves first's imported chat unchanged.
    EXPECT_EQ(textOf(QStringLiteral("first"), imported), "first's imported");
}

class AskChatTest : public AskFixture {};

// An unreadable file gives an empty chat. The next answer overwrites the file, which then matches
// the controller's messages exactly.
TEST_F(AskChatTest, AnUnreadableChatStartsEmptyAndIsOverwrittenByTheNextAnswer) {
    const QString path = *chatFile();
    writeFile(path, "not json");
    auto controller = makeController();
    EXPECT_TRUE(controller->messages().isEmpty());
    await(controller->ask(QStringLiteral("parity")));
    controller->waitForChatWrites();
    EXPECT_EQ(ChatFile::read(path), controller->messages());
}

TEST_F(AskChatTest, ClearingDeletesTheFile) {
    auto controller = makeController();
    await(controller->ask(QStringLiteral("parity")));
    QSignalSpy changed(controller.get(), &AskController::messagesChanged);
    controller->clearChat(); // at once: the answer's write may still be on its way
    // clearChat emits messagesChanged once, before it returns.
    EXPECT_EQ(changed.size(), 1);
    // Waiting lets the answer's pending write finish. The file must still be gone afterwards, so
    // the removal is ordered after that write.
    controller->waitForChatWrites();
    EXPECT_FALSE(QFile::exists(*controller->chatFilePath())) << "removed after the write, not before";
    // A fresh controller for the same space reads nothing back.
    EXPECT_TRUE(makeController()->messages().isEmpty());
}

// The chat file is written off the GUI thread (the disk held up here by the test), and once the account
// is being erased no write starts that would bring back a file the erasure removes.
TEST_F(AskChatTest, TheChatIsWrittenOffTheGuiThreadAndNotAfterTheAccountIsErased) {
    QThread* const gui = QThread::currentThread();
    QSemaphore diskFree;
    std::atomic<QThread*> writingThread = nullptr;
    std::atomic<int> writes = 0;
    // The last argument replaces the disk write. It records the writing thread, counts calls and
    // blocks on the semaphore only off the GUI thread, so the GUI thread itself never waits here.
    auto controller = AskController::create(context(), spaceId, cnr, chatFile(), nullptr,
                                            [&](const QString& path, const QList<AskMessage>& messages) {
                                                writingThread = QThread::currentThread();
                                                ++writes;
                                                if (QThread::currentThread() != gui)
                                                    diskFree.acquire();
                                                return ChatFile::write(path, messages);
                                            });
    await(controller->ask(QStringLiteral("parity")));
    EXPECT_NE(writingThread.load(), gui) << "the GUI thread wrote the chat";
    // The answer has finished but its write is blocked, so no file exists yet.
    EXPECT_FALSE(QFile::exists(*controller->chatFilePath())) << "the disk is held";
    diskFree.release();
    controller->waitForChatWrites();
    ASSERT_TRUE(QFile::exists(*controller->chatFilePath()));

    // The account is erased while an answer still streams: its end writes nothing.
    auto running = controller->ask(QStringLiteral("arrested"));
    controller->stopSavingChat();
    QFile::remove(*controller->chatFilePath());
    await(std::move(running));
    // The extra release lets any write that had started finish instead of blocking the wait; the
    // count staying at 1 shows none started.
    diskFree.release();
    controller->waitForChatWrites();
    EXPECT_EQ(writes.load(), 1);
    EXPECT_FALSE(QFile::exists(*controller->chatFilePath()));
}

// forSpace hands back the same controller for a space and pushes the given context and case number
// into it.
TEST_F(AskChatTest, CacheKeepsOneControllerPerSpaceAndRefreshesItsContextAndCaseNumber) {
    AskControllerCache cache(documents.path(), user);
    auto first = cache.forSpace(context(), spaceId, std::nullopt);
    QSignalSpy cnrChanged(first.get(), &AskController::cnrChanged);
    QSignalSpy contextChanged(first.get(), &AskController::contextChanged);
    const BackendContext other(QUrl(QStringLiteral("http://127.0.0.1:9")), askToken(std::nullopt));

    auto again = cache.forSpace(other, spaceId, cnr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->cnr(), cnr);
    EXPECT_EQ(first->context().baseURL(), other.baseURL());
    // A repeat call with the same case number counts one more context change but no case number
    // change.
    cache.forSpace(other, spaceId, cnr);
    EXPECT_EQ(cnrChanged.size(), 1);     // only a real change
    EXPECT_EQ(contextChanged.size(), 2); // every time
    // Passing nullopt clears the stored case number instead of keeping the old one.
    cache.forSpace(other, spaceId, std::nullopt);
    EXPECT_FALSE(first->cnr());

    EXPECT_NE(cache.forSpace(other, QUuid::createUuid(), std::nullopt), first);
    // Once cleared, a controller nobody else holds ends: the space's next one is made afresh.
    const std::weak_ptr<AskController> cleared = first;
    first.reset();
    again.reset();
    // The cache drops its reference on clear. With the test's own two references already gone, the
    // weak pointer shows the controller was destroyed.
    cache.clear();
    EXPECT_TRUE(cleared.expired());
}

// Switching the model's account empties the window's cache, so the first account's controller is
// not reused for the same space.
TEST_F(AskChatTest, AnotherAccountGetsFreshControllers) {
    const auto model = modelOver(documents);
    model->setAccount(QStringLiteral("first"));
    ReaderShellState window(model.get(), ShellAccount{}, ReaderShellState::Environment{});
    auto first = window.askControllers()->forSpace(context(), spaceId, std::nullopt);
    await(first->ask(QStringLiteral("parity")));
    model->setAccount(QStringLiteral("second"));
    EXPECT_FALSE(window.askControllers()->contains(spaceId));
}

// Two advocates share this computer, and the project "Imported" has the same id in both libraries:
// each sees only its own chat of it, and deleting one account leaves the other's.
TEST_F(AskChatTest, EachAccountHasItsOwnChatOfTheSameProject) {
    const QUuid imported = ReaderModel::importedProjectId;
    writeLibrary(documents, QStringLiteral("first"), {imported});
    writeLibrary(documents, QStringLiteral("second"), {imported});
    const auto model = modelOver(documents);
    model->setAccount(QStringLiteral("first"));
    ReaderShellState window(model.get(), ShellAccount{}, ReaderShellState::Environment{});
    // Each call asks the window's cache for the controller of the imported project under the
    // current account.
    const auto chat = [&] {
        return window.askControllers()->forSpace(context(), imported, std::nullopt);
    };

    auto firsts = chat();
    await(firsts->ask(QStringLiteral("the first account's question")));
    // The write is awaited before the controller is dropped, so the file is on disk when first
    // signs in again.
    firsts->waitForChatWrites();
    firsts.reset();

    model->setAccount(QStringLiteral("second"));
    auto seconds = chat();
    EXPECT_TRUE(seconds->messages().isEmpty()) << "the other account's chat is shown";
    await(seconds->ask(QStringLiteral("the second account's question")));
    seconds->waitForChatWrites();
    seconds.reset();
    // Erasing the current account's data removes second's chat file; first's file of the same
    // project remains.
    LocalAccountData::erase(*model);
    EXPECT_FALSE(QFile::exists(*ChatFile::path(documents.path(), QStringLiteral("second"), imported)));

    model->setAccount(QStringLiteral("first"));
    const auto again = chat();
    // The two messages are first's question and its answer.
    ASSERT_EQ(again->messages().size(), 2) << "read again from the first account's file";
    EXPECT_EQ(again->messages().first().text, QStringLiteral("the first account's question"));
}

// A sign-out and a sign-in to the same account replace the window (and the assistant's controllers it
// holds) over the one library model, while an answer may still be streaming.
class AskSignOutTest : public AskChatTest {
protected:
    void SetUp() override {
        AskChatTest::SetUp();
        // The library file for user lists spaceId, so the model starts with exactly that one
        // project; the settings object is shared with the windows made later.
        writeLibrary(documents, user, {spaceId});
        ReaderModel::Environment environment;
        environment.documentsDirectory = documents.path();
        environment.settings = settings;
        model = std::make_unique<ReaderModel>(environment);
        model->setAccount(user);
        ASSERT_EQ(model->projects().size(), 1);
    }

    // Asks "parity" in a window that then goes, and gives the space's controller in the next window
    // while that answer (`streaming`) is still on its way.
    std::shared_ptr<AskController> signOutAndInWhileAnswering() {
        auto signedIn = [&] {
            return std::make_unique<ReaderShellState>(model.get(), ShellAccount{},
                                                      ReaderShellState::Environment{.settings = settings});
        };
        auto before = signedIn();
        streaming =
            before->askControllers()->forSpace(context(), spaceId, cnr)->ask(QStringLiteral("parity"));
        // Destroying the first window before making the second is the sign-out and sign-in, while
        // the answer in streaming keeps running.
        before.reset();
        window = signedIn();
        return window->askControllers()->forSpace(context(), spaceId, cnr);
    }

    std::shared_ptr<Settings> settings = settingsIn(documents);
    std::unique_ptr<ReaderModel> model;
    std::unique_ptr<ReaderShellState> window;
    // Holds the answer started in the old window; each test awaits it itself.
    std::optional<QCoro::Task<>> streaming;
};

TEST_F(AskSignOutTest, AnAnswerStillStreamingWhenTheUserSignsOutAndInAgainIsKept) {
    const auto controller = signOutAndInWhileAnswering();
    await(std::move(*streaming));
    await(controller->ask(QStringLiteral("arrested")));
    controller->waitForChatWrites();

    // The file holds four messages in order: parity, its answer, arrested and its answer. It
    // equals the new controller's messages, so the new window's controller holds the answer
    // started before.
    const QList<AskMessage> saved = ChatFile::read(*chatFile());
    ASSERT_EQ(saved.size(), 4) << "the answer that was streaming is kept";
    EXPECT_EQ(saved[0].text, QStringLiteral("parity"));
    EXPECT_FALSE(saved[1].text.isEmpty());
    EXPECT_EQ(saved[2].text, QStringLiteral("arrested"));
    EXPECT_EQ(controller->messages(), saved);
}

// The account is deleted after such a sign-in: neither the controller still answering from before
// nor the window's own writes the chat back once it is erased.
TEST_F(AskSignOutTest, NoChatComesBackAfterTheAccountIsErased) {
    const auto controller = signOutAndInWhileAnswering();

    // The erasure comes before both the old answer and the new question finish, so both end after
    // it.
    LocalAccountData::erase(*model);
    await(std::move(*streaming));
    await(controller->ask(QStringLiteral("arrested")));
    controller->waitForChatWrites();
    EXPECT_FALSE(QFile::exists(*chatFile()));
}

// The project is deleted while an answer from before a sign-out still streams: its chat file goes, the
// answer's end does not write it back, and should the project come back (as "Imported" does with the
// next import) its chat starts afresh and is kept again.
TEST_F(AskSignOutTest, DeletingTheProjectRemovesItsChatAndNothingWritesItBack) {
    // Another account's chat of the same project, which deleting the project in this account must
    // keep.
    const QString othersChat = *ChatFile::path(documents.path(), QStringLiteral("other"), spaceId);
    ASSERT_TRUE(ChatFile::write(othersChat, {}));
    const auto controller = signOutAndInWhileAnswering();
    await(std::move(*streaming));
    controller->waitForChatWrites();
    ASSERT_TRUE(QFile::exists(*chatFile()));

    auto running = controller->ask(QStringLiteral("arrested"));
    // Removing the project deletes its chat file at once, while the answer is still running.
    model->removeProjectLocally(spaceId);
    EXPECT_FALSE(QFile::exists(*chatFile()));
    await(std::move(running));
    controller->waitForChatWrites();
    EXPECT_FALSE(QFile::exists(*chatFile())) << "written back by the answer that was on its way";
    EXPECT_TRUE(QFile::exists(othersChat)) << "another account's chat of the same project";

    // After the deletion the cache hands out a new controller. It starts empty and its chat is
    // written to the file again.
    const auto fresh = window->askControllers()->forSpace(context(), spaceId, cnr);
    EXPECT_NE(fresh.get(), controller.get());
    EXPECT_TRUE(fresh->messages().isEmpty());
    await(fresh->ask(QStringLiteral("parity")));
    fresh->waitForChatWrites();
    EXPECT_EQ(ChatFile::read(*chatFile()), fresh->messages());
}

} // namespace
