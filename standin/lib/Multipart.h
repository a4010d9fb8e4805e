#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace standin {

// One part of a multipart/form-data body.
struct MultipartPart {
    std::vector<std::pair<QByteArray, QByteArray>> headers; // as sent, in order
    QByteArray name;                                        // the Content-Disposition "name"
    std::optional<QByteArray> filename;                     // its "filename", when given
    QByteArray contentType;                                 // empty when the part has none
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
};

// The boundary named by a "multipart/form-data; boundary=..." content type; empty when none.
QByteArray multipartBoundary(const QString& contentType);

// The most parts a form may have: a client sends one or two; a body of millions of empty ones
// would cost far more to split than its size suggests.
constexpr int kMaxMultipartParts = 64;

// Splits a multipart/form-data body at its boundary. Nothing when the type names no boundary,
// the body does not open with one, it lacks the closing one, or it has more than
// kMaxMultipartParts parts.
//
// Parameter values of Content-Disposition are read as quoted strings without backslash escapes
// (as browsers send them): a quote ends the value only where a ";" or the end of the line
// follows it, so that a file name holding a bare quote still reads whole. Names are not
// percent-decoded: a client that encodes a quote, CR or LF as %22, %0D or %0A gets those
// texts back.
std::optional<std::vector<MultipartPart>> parseMultipart(const QString& contentType, const QByteArray& body);

} // namespace standin
