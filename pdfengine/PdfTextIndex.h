#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PdfFileObjects;
class PdfTextReader;
class QThread;

// Every page's text in the form a search compares (PdfTextReader::searchForm), read once and kept, so
// that a search asks the PDF engine only about pages that may hold its needle; and, for pages whose
// layout our reader could follow, the form hits are counted in, so that a search need not ask the
// engine about them at all until their hits are shown. Pages are read by our own reader from the
// document's file or bytes, off the engine's lock: on a thread of its own at the lowest priority once
// started, and at once, by a reader of the caller's own, for a page asked about before that thread got
// to it (never waiting for that thread, which a busy machine may not run for a while, but waiting a
// little for a helper that is reading the page already rather than reading it twice). A page our reader
// cannot be sure of is left to the engine: never ruled out, never counted (the engine's own text is
// not taken instead: on some pages it comes byte-swapped or holds what its search does not). Safe to use from
// any thread; its end stops the reading and waits for the page in progress (a few milliseconds), which it
// lets finish at normal priority.
class PdfTextIndex {
public:
    // The document's source as read again here: a file by its path, or bytes in memory, and its objects
    // when they have been read already (over bytes that outlive the index). pageCount is the
    // engine's: a file whose page tree reads otherwise is left to the engine whole.
    PdfTextIndex(QString path, QByteArray bytes, int pageCount, std::shared_ptr<PdfFileObjects> objects = {});
    ~PdfTextIndex();

    // Starts reading every page not read yet, in page order, on a thread of its own.
    void readInBackground();
    // Reads the pages from `page` on (wrapping round) on helper threads below the renderer's (one fewer
    // than the machine's cores, at least two), each with a reader of its own (all sharing the file's objects,
    // read once), so that a search going through pages not read yet finds them read. A search calls it as it
    // goes; while the helpers run, a later call does nothing.
    void readAheadFrom(int page);
    // The page's text in search form: known, or read now by our reader; nothing when only the engine
    // can tell.
    std::optional<QString> searchText(int page);
    // The page's text folded for needles with letters outside ASCII (SearchFolding::foldedText): known, or
    // read now by our reader; nothing when only the engine can tell or a character's case is uncertain.
    std::optional<QString> foldedText(int page);
    // How many hits the engine's search finds for the needle on the page (read now if need be), when
    // our reading of the page proves it (PdfTextReader::count); nothing otherwise.
    std::optional<int> hitCount(int page, const QString& needle);
    // How many pages have been read (by either reader), to tell when the index is complete.
    int pagesRead();
    // How long a reader at normal priority waits for a page a helper is reading before it reads the
    // page itself: a helper reads a page in a few milliseconds, but runs below normal priority, and a
    // busy machine may leave it without a core for much longer than that.
    static constexpr std::chrono::milliseconds kHelperWait{10};
    // Runs on a helper once it has claimed a page, before it reads it: tests hold a helper with it.
    void setHelperGate(std::function<void(int page)> gate);

private:
    enum class State : unsigned char {
        Unread,
        Reading, // by a reader at normal priority: the others wait for it rather than read it too
        Known,
        EngineOnly // our reader is not sure of it
    };
    struct Page {
        State state = State::Unread;
        QString text; // search form
        std::optional<QString> folded;
        QString countForm; // empty unless countable
        bool countable = false;
    };
    // One reader of the file and what guards it; made on first use.
    struct Reader {
        QMutex lock;
        std::unique_ptr<PdfTextReader> reader;
        bool made = false;
    };
    enum class Claim {
        Wait, // claims the page; waits for one claimed by another reader
        Skip, // claims the page; leaves one claimed by another reader to it
        None, // at the lowest priority: claims nothing, keeps what it read if no one else has
    };
    // Reads a page, unless read already, with the given reader; takes m_mutex only to look and to
    // keep what was read.
    void read(int page, Reader& reader, Claim claim);
    QByteArrayView source();
    // The file's objects, which every reader shares: read once, by the first reader to need them, while
    // readers at normal priority needing them too wait (othersWait; the reader at the lowest priority
    // makes no one wait for it, which a busy machine may not run for a while).
    std::shared_ptr<PdfFileObjects> fileObjects(bool othersWait);
    // Lets the reading thread, which runs at the lowest priority, finish its page at normal priority.
    void raiseReadingPriority();

    QMutex m_mutex; // m_pages, the source and the file's objects
    QWaitCondition m_pageRead;
    QString m_path;
    QByteArray m_bytes;
    std::unique_ptr<QFile> m_file;
    bool m_opened = false;
    QByteArrayView m_view;
    std::shared_ptr<PdfFileObjects> m_objects; // once read
    bool m_objectsBeingRead = false;           // by a reader others wait for
    QWaitCondition m_objectsRead;
    Reader m_foreground;
    Reader m_background;
    std::vector<Page> m_pages;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
    std::vector<std::unique_ptr<Reader>> m_helpers;
    std::atomic<int> m_aheadStart{0};
    std::atomic<int> m_aheadNext{0}; // pages handed out since m_aheadStart
    std::atomic<int> m_helpersRunning{0};
    QThreadPool m_helperPool;
    std::function<void(int page)> m_helperGate; // set before the helpers start
    QMutex m_threadIdMutex;
    int m_threadId = 0; // the reading thread's id while it runs (Linux)
};
