#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace standin {

// Reads single entries of a zip archive held in memory (stored or deflated entries; no zip64,
// no encryption), enough for the text of word-processor files. Entries whose declared or real
// size exceeds maxBytes are not read, so a crafted archive cannot exhaust memory.
class ZipReader {
public:
    explicit ZipReader(QByteArray archive) : m_archive(std::move(archive)) {}

    std::optional<QByteArray> entry(const QString& name, qint64 maxBytes = 32 * 1024 * 1024) const;

private:
    QByteArray m_archive;
};

} // namespace standin
