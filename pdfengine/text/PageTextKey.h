#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// What a document's text is kept under: the SHA-256 of the file's bytes, and the PDF engine that read
// it (its module and QtPdf library, by path, size and time), so that text another engine read, or
// another file's, is never taken for this one's.
struct PageTextKey {
    QByteArray content; // SHA-256 of the bytes (32 bytes)
    QByteArray engine;  // engineIdentity()

    bool operator==(const PageTextKey&) const = default;
    // The whole key, as a kept entry holds it.
    QByteArray text() const;
    // The kept entry's file name: a digest of text().
    QString fileName() const;
    // How every entry's file name ends.
    static QString fileSuffix() { return QStringLiteral(".pdftext"); }

    // Blocking: the key of the bytes of an open file (read from its start, whatever its offset), or of
    // bytes in memory. Nothing when the file cannot be read.
    static std::optional<PageTextKey> ofFile(int fd);
    static PageTextKey ofBytes(QByteArrayView bytes);
    // The engine as this process loaded it (loading its library if need be; the same answer every
    // time). The helpers load the same module from the same folder.
    static QByteArray engineIdentity();
    // SHA-256, as the keys take it.
    static QByteArray sha256(QByteArrayView bytes);
};
