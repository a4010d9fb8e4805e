#include "AsyncTest.h"
#include "assistant/ChatFile.h"
#include "library/BackgroundFiles.h"
#include "library/LibraryFile.h"
#include "pdfengine/PdfDocument.h"
#include "sync/workspace/FileWorkspacePersistence.h"
#include "sync/workspace/MergeRecord.h"
#include "sync/workspace/SnapshotFiles.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFifo(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// The damage a load reported, kept aside (renamed, still the FIFO) and of the kind expected.
bool keptAside(const std::optional<WorkspaceDamage>& damage, WorkspaceDamage::Kind kind,
               const QString& path) {
    return damage && damage->kind == kind && damage->keptAt.size() == 1 && damage->keptAt[0] != path &&
           isFifo(damage->keptAt[0]) && !QFileInfo::exists(path);
}

// Every file the program reads from the Documents folder (and a file picked for import), found to be
// a FIFO that nobody writes to (opening or reading it would wait for ever): the load or the read ends
// at once, and takes it for damage where the program keeps damage aside (the FIFO renamed, never
// read), else for a file that is not there or cannot be read.
TEST(FifoInPlace, NoReadOfAFileInTheDocumentsFolderWaitsOnAFifo) {
    const struct {
        const char* name;
        QString file; // in the Documents folder; the snapshot is "workspace.json"
        std::function<QCoro::Task<bool>(QString documents, QString fifo)> handled;
    } cases[] = {
        {"the snapshot", QStringLiteral("workspace.json"),
         [](QString, QString fifo) -> QCoro::Task<bool> {
             FileWorkspacePersistence persistence(fifo);
             const auto loaded = co_await persistence.loadContent();
             co_return loaded && !loaded->has_value() &&
                 keptAside(persistence.damageFound(), WorkspaceDamage::Kind::Snapshot, fifo);
         }},
        {"a journal", SnapshotFiles::journalPath(QStringLiteral("workspace.json"), 1),
         [](QString documents, QString fifo) -> QCoro::Task<bool> {
             const QString snapshot = QDir(documents).filePath(QStringLiteral("workspace.json"));
             QFile file(snapshot);
             if (!file.open(QIODevice::WriteOnly) || file.write(*FileWorkspacePersistence::encode({})) <= 0)
                 co_return false;
             file.close();
             FileWorkspacePersistence persistence(snapshot);
             const auto loaded = co_await persistence.loadContent();
             if (!loaded || !loaded->has_value() ||
                 !keptAside(persistence.damageFound(), WorkspaceDamage::Kind::Journal, fifo))
                 co_return false;
             // The next journal is written where the FIFO was.
             const auto appended = co_await persistence.append({});
             co_return appended.hasValue();
         }},
        {"the record of the texts' merges", MergeRecord::pathFor(QStringLiteral("workspace.json")),
         [](QString, QString fifo) -> QCoro::Task<bool> {
             MergeRecord record(fifo, 1, QStringLiteral("workspace"));
             co_await record.load();
             co_return keptAside(record.takeDamage(), WorkspaceDamage::Kind::MergeRecord, fifo);
         }},
        {"the library file", QStringLiteral("tavrin-library-user.json"),
         [](QString documents, QString fifo) -> QCoro::Task<bool> {
             QFuture<LibraryFile::ReadResult> reading =
                 QtConcurrent::run([documents, fifo] { return LibraryFile::read(fifo, documents); });
             const auto read = co_await reading;
             const bool unreadable = read.unreadable && read.projects.isEmpty() && isFifo(fifo);
             co_return unreadable;
         }},
        {"a project's chat", QStringLiteral("tavrin-chat-A.json"),
         [](QString, QString fifo) -> QCoro::Task<bool> {
             QFuture<QList<AskMessage>> reading = QtConcurrent::run([fifo] { return ChatFile::read(fifo); });
             const auto read = co_await reading;
             co_return read.isEmpty();
         }},
        {"an imported PDF read for its upload", QStringLiteral("imports/A.pdf"),
         [](QString, QString fifo) -> QCoro::Task<bool> {
             const auto read = co_await BackgroundFiles::read(fifo);
             co_return !read;
         }},
        {"a file picked for import, copied in", QStringLiteral("picked/A.pdf"),
         [](QString documents, QString fifo) -> QCoro::Task<bool> {
             const auto copied = co_await BackgroundFiles::copy(fifo, documents + QStringLiteral("/B.pdf"));
             co_return !copied && !QFileInfo::exists(documents + QStringLiteral("/B.pdf"));
         }},
        {"an offline copy opened", QStringLiteral("offline/case-file-7.pdf"),
         [](QString, QString fifo) -> QCoro::Task<bool> {
             QFuture<bool> opening = QtConcurrent::run([fifo] {
                 const auto loaded = PdfDocument::load(fifo);
                 return !loaded && loaded.error() == PdfOpenFailure::Unavailable;
             });
             const bool refused = co_await opening;
             co_return refused;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir documents;
        const QString fifo = QDir(documents.path()).filePath(c.file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).path()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        std::optional<bool> handled;
        // Named, not temporaries of the co_await expressions: g++ 12 destroys such temporaries twice.
        auto run = [&]() -> QCoro::Task<> {
            QCoro::Task<bool> handling = c.handled(documents.path(), fifo);
            handled = co_await std::move(handling);
        };
        QCoro::Task<> running = run();
        if (!waitUntil([&] { return handled.has_value(); }, std::chrono::seconds(30))) {
            // Let the reader go: a writer comes and goes.
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
            ASSERT_TRUE(waitUntil([&] { return handled.has_value(); }));
            ADD_FAILURE() << "it waited on the FIFO";
        }
        EXPECT_TRUE(*handled);
    }
}

} // namespace
