#pragma once

#include "core/Clock.h"
#include "core/FileDescriptor.h"
#include "pdfengine/text/KeptPageText.h"
#include "pdfengine/text/PageTextKey.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// Documents' text kept on disk, one file per document under its PageTextKey, in a folder of the
// documents' owner (in the program, an account) under the cache's root: a document opened again has
// its text at once, and the owner's erase() takes all of it. Each entry ends with its length and
// SHA-256: an entry damaged, cut short, written for another key or another page count reads as none.
// An owner's folder is held to `maxBytes`, the entries used least recently going first (an entry's
// modification time is its last use, on the given clock).
//
// The text is the user's alone and never goes outside the cache's folders: the root and the owner's
// folder are opened without following a link and used only when they are folders of this user (else
// nothing is kept or read: the helpers read the text again), set to 0700, each entry to 0600. Entries
// are opened relative to their folder, never through a link, and read only when they are regular
// files (nothing in an entry's place makes a read wait); each is written whole to a temporary file in
// the folder, then renamed over the entry.
// Blocking file work: call it off the GUI thread. Safe from several threads and processes at once (the
// last write of an entry wins; a reader sees a whole entry or none).
class PageTextCache {
public:
    static constexpr qint64 kDefaultMaxBytes = qint64(256) << 20;
    // "tavrin/pdf-text" in the user's cache folder (XDG_CACHE_HOME): the root of the owners' folders.
    static QString defaultFolder();

    PageTextCache(QString root, const QString& owner, qint64 maxBytes = kDefaultMaxBytes,
                  std::shared_ptr<Clock> clock = nullptr);

    // The owner's folder: named by a digest of the owner, so that any owner's name makes one folder
    // inside the root.
    const QString& folder() const { return m_folder; }
    QString pathOf(const PageTextKey& key) const;

    // The kept text of the document, marked used now; nothing when there is none that checks out.
    std::optional<KeptPageText> read(const PageTextKey& key, int pageCount) const;
    // Keeps the text (replacing what was kept under the key), then removes the entries used least
    // recently while the folder holds more than maxBytes. False when it could not be written, is
    // larger than maxBytes alone, or the cache was erased.
    bool write(const PageTextKey& key, const KeptPageText& text) const;

    // Removes the owner's folder with all it holds (and the entries an earlier version kept in the
    // root itself, which name no owner), once a write in progress has ended; this object keeps and reads
    // nothing after it, so that a reading still going on brings nothing back.
    void erase();

    // An entry's bytes for the text, and the text of an entry's bytes when they check out.
    static QByteArray encode(const PageTextKey& key, const KeptPageText& text);
    static std::optional<KeptPageText> decode(QByteArrayView entry, const PageTextKey& key, int pageCount);

private:
    FileDescriptor openRoot(bool create) const;
    FileDescriptor openFolder(bool create) const;
    void markUsed(int fd) const;
    void trim(int folder) const;

    QString m_root;
    QByteArray m_ownerName;
    QString m_folder;
    qint64 m_maxBytes;
    std::shared_ptr<Clock> m_clock;
    mutable std::mutex m_writing; // a write, or the erasure
    std::atomic<bool> m_erased = false;
};
