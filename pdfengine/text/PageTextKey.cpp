#include "pdfengine/text/PageTextKey.h"

#include "pdfengine/PdfEngineLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <link.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// OpenSSL keeps a state per thread, which a thread's end frees; its exit handler ends that bookkeeping,
// so a pool thread that ended after it (the program's exit does not wait for them) left its state
// behind. Started here, as the program loads and before anyone else uses it, it registers no exit
// handler: what it holds goes with the process.
[[maybe_unused]] const bool openSslStarted = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// SHA-256 through OpenSSL, which uses the processor's SHA instructions: seven times Qt's own speed,
// and a document's key is its whole file's digest.
class Sha256 {
public:
    Sha256() : m_context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr); }
    void add(const void* data, size_t size) { EVP_DigestUpdate(m_context.get(), data, size); }
    QByteArray result() {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length);
        digest.truncate(int(length));
        return digest;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_context;
};

// The loaded files that decide what text the engine gives: our module and QtPdf (with its pdfium).
QStringList engineFiles() {
    QStringList files;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            const QString name = QFileInfo(path).fileName();
            if (name == PdfEngineLibrary::fileName() || name.startsWith(QLatin1String("libQt6Pdf.so")))
                static_cast<QStringList*>(data)->append(path);
            return 0;
        },
        &files);
    return files;
}

QByteArray identifyEngine() {
    QStringList files = engineFiles();
    if (files.isEmpty()) {
        (void)PdfEngineLibrary::makeDocument();
        files = engineFiles();
    }
    files.sort();
    QByteArray identity = QByteArray("qt ") + qVersion() + '\n';
    for (const QString& file : files) {
        const QFileInfo info(file);
        struct stat status {};
        stat(QFile::encodeName(info.canonicalFilePath()).constData(), &status);
        identity += QFile::encodeName(info.canonicalFilePath()) + ' ' +
                    QByteArray::number(qint64(status.st_size)) + ' ' +
                    QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.' +
                    QByteArray::number(qint64(status.st_mtim.tv_nsec)) + '\n';
    }
    return identity;
}

} // namespace

QByteArray PageTextKey::sha256(QByteArrayView bytes) {
    Sha256 hash;
    hash.add(bytes.data(), size_t(bytes.size()));
    return hash.result();
}

QByteArray PageTextKey::text() const {
    return "content " + content.toHex() + "\nengine\n" + engine;
}

QString PageTextKey::fileName() const {
    return QString::fromLatin1(sha256(text()).toHex()) + fileSuffix();
}

std::optional<PageTextKey> PageTextKey::ofFile(int fd) {
    Sha256 hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(fd, buffer.data(), size_t(buffer.size()), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        hash.add(buffer.constData(), size_t(got));
        at += got;
    }
    return PageTextKey{hash.result(), engineIdentity()};
}

PageTextKey PageTextKey::ofBytes(QByteArrayView bytes) {
    return {sha256(bytes), engineIdentity()};
}

QByteArray PageTextKey::engineIdentity() {
    static const QByteArray identity = identifyEngine();
    return identity;
}
