/*
 * Keeps each document's page text as one binary entry: magic, version, key, page count, then per
 * page a read flag, a character count and UTF-16LE text, closed by the body's length and a SHA-256
 * over body and length. encode and decode form and check these bytes. read and write move them
 * through the owner's folder, reached by openFolder through openRoot and ownFolder without
 * following links. write goes through a randomly named temporary file renamed over the entry, then
 * trim drops the entries with the oldest modification times, which markUsed sets from the clock.
 * m_writing serialises write and erase, and m_erased stops reads and writes once erase has begun.
 */
#include "pdfengine/text/PageTextCache.h"

#include "core/RegularFile.h"
#include "pdfengine/text/TextHelperSide.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The array also holds a terminating NUL. Only kMagicSize bytes are ever written or compared.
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
    // Comparing size with what is left, rather than adding to m_at, cannot overflow. A negative
    // size is refused too.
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

// Every check fails to nullopt: wrong magic, version, key or page count; a read flag other than 0
// or 1; a count below -1; an odd text size; an unread page with text or a known count; or bytes
// left over. Example: two pages, the first unread and the second "ab", take 9 bytes and then 9 + 4
// bytes after the header.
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
        // The u32 count is read back as signed, so -1, stored as 0xFFFFFFFF, passes and anything
        // lower is refused.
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
        // size / 2 UTF-16 units are converted from little-endian into the string's host order.
        QString text(utf16.size() / 2, Qt::Uninitialized);
        qFromLittleEndian<quint16>(utf16.data(), text.size(), text.data());
        kept.pages.append(std::move(text));
    }
    if (in.left() != 0)
        return std::nullopt;
    return kept;
}

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kEntryMode = 0600;
// How a write's temporary file ends (not as an entry does, so that nothing takes one for an entry).
constexpr char kTemporarySuffix[] = ".tmp";

// The names in an open folder, "." and ".." left out.
QList<QByteArray> namesIn(int folder) {
    QList<QByteArray> names;
    // "." is reopened so that fdopendir owns a descriptor of its own. closedir then closes that
    // copy, not the caller's folder descriptor.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // fdopendir failed, so the reopened descriptor is still open and must be closed here.
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// The folder `name` in `parent` (AT_FDCWD: a path), made first when asked: open only when it is a
// folder of this user, reached without following a link at its own name, and then the user's alone.
FileDescriptor ownFolder(int parent, const QByteArray& name, bool create) {
    // EEXIST is accepted, so an existing folder then goes through the same checks as a new one.
    if (create && ::mkdirat(parent, name.constData(), kFolderMode) != 0 && errno != EEXIST)
        return {};
    // The checks use fstat on the descriptor actually opened, not the path. Anything put in the
    // folder's place between mkdirat and openat is therefore caught, and O_NOFOLLOW refuses a link
    // at the name.
    FileDescriptor fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid())
        return {};
    // Masking with 07777 also catches setuid, setgid and sticky bits. If fchmod fails, the folder
    // is not used.
    if ((status.st_mode & 07777) != kFolderMode && ::fchmod(fd.get(), kFolderMode) != 0)
        return {};
    return fd;
}

// A failing fchmod is ignored here; the entry is still read or counted.
void mendMode(const RegularFile::Opened& entry) {
    if ((entry.status.st_mode & 07777) != kEntryMode)
        ::fchmod(entry.fd.get(), kEntryMode);
}

// Entries an earlier version kept in the root itself: they name no owner, so no owner's erasure
// would take them.
void removeEarlierEntries(int root) {
    // contains, unlike trim's endsWith, also takes names where the suffix is followed by more
    // characters. Folders are skipped, and AT_SYMLINK_NOFOLLOW makes a link count as a non-folder,
    // so the link itself is removed.
    const QByteArray suffix = QFile::encodeName(PageTextKey::fileSuffix());
    for (const QByteArray& name : namesIn(root)) {
        struct stat status {};
        if (name.contains(suffix) && ::fstatat(root, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(status.st_mode))
            ::unlinkat(root, name.constData(), 0);
    }
}

} // namespace

QByteArray PageTextCache::encode(const PageTextKey& key, const KeptPageText& text) {
    const QByteArray keyText = key.text();
    QByteArray out;
    // The header takes 16 bytes of magic, 12 bytes for version, key size and page count, the key,
    // and the 40-byte trailer. Each page adds 9 bytes (flag, count, size) plus 2 per UTF-16 unit.
    // Example: a 10-byte key with pages unread and "ab" gives 78 + 9 + 13 = 100 bytes.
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
        // Counts below -1 are clamped to -1, and unread pages always write -1, matching exactly
        // what parse accepts.
        putU32(out, quint32(qint32(page ? std::max(text.characterCount(int(i)), -1) : -1)));
        const qsizetype units = page ? page->size() : 0;
        putU32(out, quint32(units * 2));
        if (units > 0) {
            const qsizetype at = out.size();
            out.resize(at + units * 2);
            qToLittleEndian<quint16>(page->utf16(), units, out.data() + at);
        }
    }
    // The length covers only the body; the hash then covers the body and this length.
    char length[8];
    qToLittleEndian<quint64>(quint64(out.size()), length);
    out.append(length, 8);
    out.append(PageTextKey::sha256(out));
    return out;
}

std::optional<KeptPageText> PageTextCache::decode(QByteArrayView entry, const PageTextKey& key,
                                                  int pageCount) {
    // The trailer is checked before any parsing. Example: a 200-byte entry has a 160-byte body, so
    // bytes 160 to 167 must read 160, and bytes 168 to 199 must equal the SHA-256 of the first
    // 168.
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

// The root is normalised by cleanPath. The owner's folder name is the first 32 hex digits (16
// bytes) of its digest. A null clock falls back to the system clock.
PageTextCache::PageTextCache(QString root, const QString& owner, qint64 maxBytes,
                             std::shared_ptr<Clock> clock)
    : m_root(QDir::cleanPath(root)), m_ownerName(PageTextKey::sha256(owner.toUtf8()).toHex().left(32)),
      m_folder(m_root + QLatin1Char('/') + QString::fromLatin1(m_ownerName)), m_maxBytes(maxBytes),
      m_clock(clock ? std::move(clock) : Clock::system()) {}

QString PageTextCache::pathOf(const PageTextKey& key) const {
    return QDir(m_folder).filePath(key.fileName());
}

// Not locked: m_erased is only checked at the start. Files too short for a trailer are never read,
// readAll is bounded by m_maxBytes, and only an entry that decodes is marked used, so a damaged
// one ages out in trim.
std::optional<KeptPageText> PageTextCache::read(const PageTextKey& key, int pageCount) const {
    if (m_erased)
        return std::nullopt;
    const FileDescriptor folder = openFolder(false);
    if (!folder.isOpen())
        return std::nullopt;
    const auto entry =
        RegularFile::openAt(folder.get(), QFile::encodeName(key.fileName()), RegularFile::Links::Refuse);
    if (!entry || entry->status.st_size < kMagicSize + kTrailerSize)
        return std::nullopt;
    mendMode(*entry);
    QByteArray bytes;
    if (!RegularFile::readAll(*entry, bytes, m_maxBytes))
        return std::nullopt;
    auto kept = decode(bytes, key, pageCount);
    if (kept)
        markUsed(entry->fd.get());
    return kept;
}

bool PageTextCache::write(const PageTextKey& key, const KeptPageText& text) const {
    // Encoding happens before taking the lock, which keeps the lock short.
    const QByteArray entry = encode(key, text);
    if (entry.size() > m_maxBytes)
        return false;
    const std::lock_guard lock(m_writing);
    // The flag is checked under the lock. erase sets it before waiting for the lock, so a write
    // either sees it here or finishes before erase removes the folder.
    if (m_erased)
        return false;
    const FileDescriptor folder = openFolder(true);
    if (!folder.isOpen())
        return false;
    const QByteArray name = QFile::encodeName(key.fileName());
    QByteArray temporary;
    FileDescriptor out;
    // Up to eight random names are tried. O_EXCL with O_NOFOLLOW always creates a new file, never
    // one reached through an existing name or link. EEXIST tries another name; any other error
    // gives up. The .tmp ending keeps trim from counting the file.
    for (int attempt = 0; attempt < 8 && !out.isOpen(); ++attempt) {
        temporary = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                    kTemporarySuffix;
        out = FileDescriptor(::openat(folder.get(), temporary.constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kEntryMode));
        if (!out.isOpen() && errno != EEXIST)
            return false;
    }
    if (!out.isOpen())
        return false;
    // The mode given at creation is cut by the umask.
    const bool written =
        ::fchmod(out.get(), kEntryMode) == 0 && TextHelperSide::toDescriptor(out.get())(entry);
    // Stamping the file before the rename makes the new entry the most recently used one when trim
    // sorts.
    if (written)
        markUsed(out.get());
    out.reset();
    // renameat replaces the entry at once, so readers see the old whole entry or the new one. On
    // any failure the temporary file is removed.
    if (!written || ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return false;
    }
    trim(folder.get());
    return true;
}

void PageTextCache::erase() {
    // The flag is set before the lock, so reads and writes that start from now on return nothing
    // while erase waits for a write in progress.
    m_erased = true;
    const std::lock_guard lock(m_writing);
    const FileDescriptor root = openRoot(false);
    if (!root.isOpen())
        return;
    struct stat status {};
    if (::fstatat(root.get(), m_ownerName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // Only a real folder is emptied and removed. A link or file at the owner's name is unlinked
    // itself, never followed.
    if (S_ISDIR(status.st_mode)) {
        const FileDescriptor folder(
            ::openat(root.get(), m_ownerName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.isOpen())
            for (const QByteArray& name : namesIn(folder.get()))
                ::unlinkat(folder.get(), name.constData(), 0);
        ::unlinkat(root.get(), m_ownerName.constData(), AT_REMOVEDIR);
    } else {
        ::unlinkat(root.get(), m_ownerName.constData(), 0);
    }
}

// mkpath makes only the parent path. The root itself is made and checked by ownFolder. Every
// opening of the root also sweeps entries of the earlier layout from it.
FileDescriptor PageTextCache::openRoot(bool create) const {
    if (create)
        QDir().mkpath(QFileInfo(m_root).path());
    FileDescriptor root = ownFolder(AT_FDCWD, QFile::encodeName(m_root), create);
    if (root.isOpen())
        removeEarlierEntries(root.get());
    return root;
}

FileDescriptor PageTextCache::openFolder(bool create) const {
    const FileDescriptor root = openRoot(create);
    return root.isOpen() ? ownFolder(root.get(), m_ownerName, create) : FileDescriptor();
}

void PageTextCache::markUsed(int fd) const {
    const qint64 ms = m_clock->now().toMSecsSinceEpoch();
    // Both access and modification times get the clock's time; errors from futimens are ignored.
    // Example: 1234567 ms becomes {1234 s, 567000000 ns}.
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    ::futimens(fd, times);
}

// Counts only regular files ending in the suffix, so temporary files and anything else in the
// folder are ignored, and it mends their modes along the way.
void PageTextCache::trim(int folder) const {
    struct Entry {
        QByteArray name;
        qint64 size;
        timespec used;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const QByteArray suffix = QFile::encodeName(PageTextKey::fileSuffix());
    for (const QByteArray& name : namesIn(folder)) {
        struct stat status {};
        if (!name.endsWith(suffix) ||
            ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        if ((status.st_mode & 07777) != kEntryMode)
            if (const auto entry = RegularFile::openAt(folder, name, RegularFile::Links::Refuse))
                mendMode(*entry);
        entries.push_back({name, qint64(status.st_size), status.st_mtim});
        total += qint64(status.st_size);
    }
    if (total <= m_maxBytes)
        return;
    // Oldest modification time first. Example: with a maximum of 100 and entries of 60, 50 and 30
    // bytes (total 140) from oldest to newest, removing the 60-byte one leaves 80 and stops.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::pair(a.used.tv_sec, a.used.tv_nsec) < std::pair(b.used.tv_sec, b.used.tv_nsec);
    });
    for (const Entry& entry : entries) {
        if (total <= m_maxBytes)
            break;
        // A failed unlink leaves the total as it was, so the next entry is tried.
        if (::unlinkat(folder, entry.name.constData(), 0) == 0)
            total -= entry.size;
    }
}
