#include "pdfengine/text/PageTextCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kMagic[] = "TAVRIN PDF TEXT\n"; // 16 characters
constexpr int kMagicSize = 16;
// 2: each page's character count before its text. Entries of another version read as none.
constexpr quint32 kVersion = 2;
constexpr int kTrailerSize = 8 + 32; // the length before it, its SHA-256
constexpr int kMaxKeySize = 64 * 1024;

void putU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads an entry's fields in order, each bounded by what is left.
class EntryReader {
public:
    explicit EntryReader(QByteArrayView bytes) : m_bytes(bytes) {}
    bool take(qsizetype size, QByteArrayView& out) {
        if (size < 0 || size > m_bytes.size() - m_at)
            return false;
        out = m_bytes.sliced(m_at, size);
        m_at += size;
        return true;
    }
    bool u32(quint32& value) {
        QByteArrayView bytes;
        if (!take(4, bytes))
            return false;
        value = qFromLittleEndian<quint32>(bytes.data());
        return true;
    }
    bool u8(quint8& value) {
        QByteArrayView bytes;
        if (!take(1, bytes))
            return false;
        value = quint8(bytes[0]);
        return true;
    }
    qsizetype left() const { return m_bytes.size() - m_at; }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

std::optional<KeptPageText> parse(QByteArrayView body, const QByteArray& key, int pageCount) {
    EntryReader in(body);
    QByteArrayView magic, keyText;
    quint32 version = 0, keySize = 0, pages = 0;
    if (!in.take(kMagicSize, magic) || magic != QByteArrayView(kMagic, kMagicSize) || !in.u32(version) ||
        version != kVersion || !in.u32(keySize) || keySize > kMaxKeySize || !in.take(keySize, keyText) ||
        keyText != key || !in.u32(pages) || qint64(pages) != pageCount)
        return std::nullopt;
    KeptPageText kept;
    kept.pages.reserve(pageCount);
    kept.characterCounts.reserve(pageCount);
    for (int page = 0; page < pageCount; ++page) {
        quint8 read = 0;
        quint32 count = 0, size = 0;
        QByteArrayView utf16;
        if (!in.u8(read) || read > 1 || !in.u32(count) || qint32(count) < -1 || !in.u32(size) ||
            size % 2 != 0 || !in.take(size, utf16))
            return std::nullopt;
        kept.characterCounts.append(qint32(count));
        if (!read) {
            if (size != 0 || qint32(count) != -1)
                return std::nullopt;
            kept.pages.append(std::nullopt);
            continue;
        }
        QString text(utf16.size() / 2, Qt::Uninitialized);
        qFromLittleEndian<quint16>(utf16.data(), text.size(), text.data());
        kept.pages.append(std::move(text));
    }
    if (in.left() != 0)
        return std::nullopt;
    return kept;
}

} // namespace

QByteArray PageTextCache::encode(const PageTextKey& key, const KeptPageText& text) {
    const QByteArray keyText = key.text();
    QByteArray out;
    qsizetype size = kMagicSize + 12 + keyText.size() + kTrailerSize;
    for (const auto& page : text.pages)
        size += 9 + (page ? page->size() * 2 : 0);
    out.reserve(size);
    out.append(kMagic, kMagicSize);
    putU32(out, kVersion);
    putU32(out, quint32(keyText.size()));
    out.append(keyText);
    putU32(out, quint32(text.pages.size()));
    for (qsizetype i = 0; i < text.pages.size(); ++i) {
        const auto& page = text.pages[i];
        out.append(char(page ? 1 : 0));
        putU32(out, quint32(qint32(page ? std::max(text.characterCount(int(i)), -1) : -1)));
        const qsizetype units = page ? page->size() : 0;
        putU32(out, quint32(units * 2));
        if (units > 0) {
            const qsizetype at = out.size();
            out.resize(at + units * 2);
            qToLittleEndian<quint16>(page->utf16(), units, out.data() + at);
        }
    }
    char length[8];
    qToLittleEndian<quint64>(quint64(out.size()), length);
    out.append(length, 8);
    out.append(PageTextKey::sha256(out));
    return out;
}

std::optional<KeptPageText> PageTextCache::decode(QByteArrayView entry, const PageTextKey& key,
                                                  int pageCount) {
    if (entry.size() < kMagicSize + kTrailerSize)
        return std::nullopt;
    const qsizetype body = entry.size() - kTrailerSize;
    if (qFromLittleEndian<quint64>(entry.data() + body) != quint64(body) ||
        PageTextKey::sha256(entry.first(body + 8)) != entry.sliced(body + 8))
        return std::nullopt;
    return parse(entry.first(body), key.text(), pageCount);
}

QString PageTextCache::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/tavrin/pdf-text");
}

PageTextCache::PageTextCache(QString folder, qint64 maxBytes, std::shared_ptr<Clock> clock)
    : m_folder(std::move(folder)), m_maxBytes(maxBytes), m_clock(clock ? std::move(clock) : Clock::system()) {
}

QString PageTextCache::pathOf(const PageTextKey& key) const {
    return QDir(m_folder).filePath(key.fileName());
}

std::optional<KeptPageText> PageTextCache::read(const PageTextKey& key, int pageCount) const {
    const QString path = pathOf(key);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size < kMagicSize + kTrailerSize || size > m_maxBytes)
        return std::nullopt;
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return std::nullopt;
    auto kept = decode(bytes, key, pageCount);
    if (kept)
        markUsed(path);
    return kept;
}

bool PageTextCache::write(const PageTextKey& key, const KeptPageText& text) const {
    const QByteArray entry = encode(key, text);
    if (entry.size() > m_maxBytes || !QDir().mkpath(m_folder))
        return false;
    // The text of the user's documents, for the user alone.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(m_folder, owner | QFileDevice::ExeOwner);
    const QString path = pathOf(key);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(owner) ||
        file.write(entry) != entry.size() || !file.commit())
        return false;
    markUsed(path);
    trim();
    return true;
}

void PageTextCache::markUsed(const QString& path) const {
    const qint64 ms = m_clock->now().toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

void PageTextCache::trim() const {
    struct Entry {
        QString path;
        qint64 size;
        timespec used;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const QDir folder(m_folder);
    for (const QString& name :
         folder.entryList({QLatin1Char('*') + PageTextKey::fileSuffix()}, QDir::Files)) {
        const QString path = folder.filePath(name);
        struct stat status {};
        if (stat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        entries.push_back({path, qint64(status.st_size), status.st_mtim});
        total += qint64(status.st_size);
    }
    if (total <= m_maxBytes)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::pair(a.used.tv_sec, a.used.tv_nsec) < std::pair(b.used.tv_sec, b.used.tv_nsec);
    });
    for (const Entry& entry : entries) {
        if (total <= m_maxBytes)
            break;
        if (QFile::remove(entry.path))
            total -= entry.size;
    }
}
