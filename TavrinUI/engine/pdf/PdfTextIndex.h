#pragma once

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class PdfTextReader;
class QThread;

// Every page's text in the form a search compares (PdfTextReader::searchForm), read once and kept, so
// that a search asks the PDF engine only about pages that may hold its needle. Pages are read by our
// own reader from the document's file or bytes, off the engine's lock: on a thread of its own at the
// lowest priority once started, and at once for a page asked about before that thread got to it. A page
// our reader cannot be sure of is left to the engine: its owner hands in the engine's text. Safe to use
// from any thread; its end stops the reading and waits for the page in progress (a few milliseconds),
// which it lets finish at normal priority.
class PdfTextIndex {
public:
    // The document's source as read again here: a file by its path, or bytes in memory. pageCount is
    // the engine's: a file whose page tree reads otherwise is left to the engine whole.
    PdfTextIndex(QString path, QByteArray bytes, int pageCount);
    ~PdfTextIndex();

    // Starts reading every page not read yet, in page order, on a thread of its own.
    void readInBackground();
    // The page's text in search form: known, or read now by our reader; nothing when only the engine
    // can tell and has not told yet.
    std::optional<QString> searchText(int page);
    // Whether a page is known only once the engine tells (read by our reader first if not read yet).
    bool needsEngine(int page);
    // The engine's text for a page our reader could not read (any other page keeps ours).
    void setEngineText(int page, const QString& text);

private:
    enum class State : unsigned char { Unread, Known, EngineOnly };
    void readLocked(int page);
    // Lets the reading thread, which runs at the lowest priority, finish its page at normal priority.
    void raiseReadingPriority();

    QMutex m_mutex;
    QString m_path;
    QByteArray m_bytes;
    std::unique_ptr<QFile> m_file;
    bool m_opened = false;
    std::unique_ptr<PdfTextReader> m_reader;
    std::vector<State> m_state;
    std::vector<QString> m_text;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
    QMutex m_threadIdMutex;
    int m_threadId = 0; // the reading thread's id while it runs (Linux)
};
