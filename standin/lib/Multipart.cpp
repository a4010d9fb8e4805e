#include "Multipart.h"

#include <QRegularExpression>

namespace standin {

namespace {

// The value of one parameter of a header such as `form-data; name="file"; filename="a.docx"`.
std::optional<QByteArray> headerParameter(const QByteArray& header, const QByteArray& wanted) {
    qsizetype i = header.indexOf(';');
    while (i >= 0 && i < header.size()) {
        ++i; // past ';'
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t'))
            ++i;
        const qsizetype equals = header.indexOf('=', i);
        if (equals < 0)
            return std::nullopt;
        const QByteArray key = header.mid(i, equals - i).trimmed().toLower();
        i = equals + 1;
        QByteArray value;
        if (i < header.size() && header[i] == '"') {
            ++i;
            while (i < header.size()) {
                if (header[i] == '"') {
                    qsizetype next = i + 1;
                    while (next < header.size() && (header[next] == ' ' || header[next] == '\t'))
                        ++next;
                    if (next >= header.size() || header[next] == ';') {
                        i = next;
                        break;
                    }
                }
                value += header[i++];
            }
        } else {
            const qsizetype end = header.indexOf(';', i);
            value = header.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end < 0 ? header.size() : end;
        }
        if (key == wanted)
            return value;
        if (i >= header.size() || header[i] != ';')
            i = header.indexOf(';', i);
    }
    return std::nullopt;
}

} // namespace

QByteArray MultipartPart::header(const QByteArray& wanted) const {
    for (const auto& [key, value] : headers)
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QByteArray multipartBoundary(const QString& contentType) {
    const QByteArray type = contentType.toUtf8();
    if (!type.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    return headerParameter(type, "boundary").value_or(QByteArray());
}

std::optional<std::vector<MultipartPart>> parseMultipart(const QString& contentType, const QByteArray& body) {
    const QByteArray boundary = multipartBoundary(contentType);
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos;
    if (body.startsWith(delimiter)) {
        pos = delimiter.size();
    } else {
        const qsizetype first = body.indexOf("\r\n" + delimiter);
        if (first < 0)
            return std::nullopt;
        pos = first + 2 + delimiter.size();
    }
    std::vector<MultipartPart> parts;
    const QByteArray nextDelimiter = "\r\n" + delimiter;
    while (true) {
        if (body.mid(pos, 2) == "--")
            return parts;
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos - 2);
        if (headersEnd < 0)
            return std::nullopt;
        MultipartPart part;
        if (headersEnd >= pos) {
            for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
                const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
                const qsizetype colon = trimmed.indexOf(':');
                if (colon <= 0)
                    continue;
                part.headers.emplace_back(trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed());
            }
        }
        const qsizetype contentStart = headersEnd + 4;
        const qsizetype contentEnd = body.indexOf(nextDelimiter, contentStart);
        if (contentEnd < 0)
            return std::nullopt;
        part.body = body.mid(contentStart, contentEnd - contentStart);
        const QByteArray disposition = part.header("Content-Disposition");
        part.name = headerParameter(disposition, "name").value_or(QByteArray());
        part.filename = headerParameter(disposition, "filename");
        part.contentType = part.header("Content-Type");
        if (parts.size() == size_t(kMaxMultipartParts))
            return std::nullopt;
        parts.push_back(std::move(part));
        pos = contentEnd + nextDelimiter.size();
    }
}

} // namespace standin
