#pragma once

#include "core/Clock.h"
#include "pdfengine/text/KeptPageText.h"
#include "pdfengine/text/PageTextKey.h"

#include <QString>
#include <memory>
#include <optional>

// Documents' text kept on disk (the user's cache folder, readable by the user alone), one file per
// document under its PageTextKey,
// so that a document opened again has its text at once. Each entry is written whole and atomically
// (QSaveFile) and ends with its length and SHA-256: an entry damaged, cut short, written for another
// key or another page count reads as none. The folder is held to `maxBytes` in all, the entries used
// least recently going first (an entry's modification time is its last use, on the given clock).
// Blocking file work: call it off the GUI thread. Safe from several threads and processes at once (the
// last write of an entry wins; a reader sees a whole entry or none).
class PageTextCache {
public:
    static constexpr qint64 kDefaultMaxBytes = qint64(256) << 20;
    // "tavrin/pdf-text" in the user's cache folder (XDG_CACHE_HOME).
    static QString defaultFolder();

    explicit PageTextCache(QString folder = defaultFolder(), qint64 maxBytes = kDefaultMaxBytes,
                           std::shared_ptr<Clock> clock = nullptr);

    const QString& folder() const { return m_folder; }
    QString pathOf(const PageTextKey& key) const;

    // The kept text of the document, marked used now; nothing when there is none that checks out.
    std::optional<KeptPageText> read(const PageTextKey& key, int pageCount) const;
    // Keeps the text (replacing what was kept under the key), then removes the entries used least
    // recently while the folder holds more than maxBytes. False when it could not be written, or is
    // larger than maxBytes alone.
    bool write(const PageTextKey& key, const KeptPageText& text) const;

    // An entry's bytes for the text, and the text of an entry's bytes when they check out.
    static QByteArray encode(const PageTextKey& key, const KeptPageText& text);
    static std::optional<KeptPageText> decode(QByteArrayView entry, const PageTextKey& key, int pageCount);

private:
    void markUsed(const QString& path) const;
    void trim() const;

    QString m_folder;
    qint64 m_maxBytes;
    std::shared_ptr<Clock> m_clock;
};
