#include "RequestAdmission.h"

#include "HeaderLines.h"
#include "PendingRequest.h"
#include "StandinContext.h"

#include <algorithm>
#include <httplib.h>

namespace standin {

namespace {

Admission refusal(int status, const QString& message) {
    Admission admission;
    admission.status = status;
    admission.message = message;
    return admission;
}

// Only names that cannot be anyone else's: an address or name of this computer, at the port the
// stand-in listens on. A page whose own name resolves to 127.0.0.1 sends that name instead.
bool isOwnHost(const std::string& value, quint16 port) {
    const QString host = QString::fromStdString(value).trimmed().toLower();
    const QString portText = QString::number(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
        const QString own = QLatin1String(name);
        if (host == own + u':' + portText || (port == 80 && host == own))
            return true;
    }
    return false;
}

// A header's name is a token: letters, digits and a few marks. A name with anything else, such as
// "Transfer-Encoding " with a space before its colon, is malformed; reading it as another header
// than the one it names would frame the body one way here and another way elsewhere.
bool isToken(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), HeaderLines::isTokenChar);
}

} // namespace

Admission admitRequest(const StandinContext& context, const httplib::Request& req, quint16 port,
                       qint64 smallBody) {
    for (const auto& header : req.headers)
        if (!isToken(header.first))
            return refusal(400, QStringLiteral("A header's name is malformed (a space before its colon, "
                                               "or a character that names may not hold)."));
    if (req.get_header_value_count("Host") != 1 || !isOwnHost(req.get_header_value("Host"), port))
        return refusal(
            421, QStringLiteral("This server answers only to 127.0.0.1:%1 and localhost:%1.").arg(port));

    const size_t lengths = req.get_header_value_count("Content-Length");
    const size_t transfers = req.get_header_value_count("Transfer-Encoding");
    if (lengths > 1 || transfers > 1 || (lengths && transfers))
        return refusal(400, QStringLiteral("The request's body must be framed by one Content-Length or by "
                                           "chunks, not both."));
    if (transfers && QString::fromStdString(req.get_header_value("Transfer-Encoding"))
                             .trimmed()
                             .compare(QStringLiteral("chunked"), Qt::CaseInsensitive) != 0)
        return refusal(400, QStringLiteral("The only transfer coding accepted is chunked."));
    if (req.has_header("Content-Encoding") &&
        QString::fromStdString(req.get_header_value("Content-Encoding"))
                .trimmed()
                .compare(QStringLiteral("identity"), Qt::CaseInsensitive) != 0)
        return refusal(415, QStringLiteral("Compressed request bodies are not accepted."));
    if (!lengths && !transfers)
        return Admission{};

    const bool chunked = transfers != 0;
    // Digits only: "+2" or "0x10" read as a number here and as another elsewhere would frame the
    // body two ways.
    const std::optional<qint64> announced =
        chunked ? std::optional<qint64>(-1) : parseContentLength(req.get_header_value("Content-Length"));
    if (!announced)
        return refusal(400, QStringLiteral("The request's Content-Length is not a number."));
    const qint64 length = *announced;
    const RouteGate gate = context.gate(req.method, req.path);
    if (length > gate.maxBody)
        return refusal(413, QStringLiteral("The request body is too large."));
    if (chunked || length > smallBody) {
        if (gate.signIn) {
            const auto found = context.caller(req);
            if (const auto* refused = std::get_if<CallerRefusal>(&found))
                return refusal(refused->status.value_or(403), refused->message);
        }
        if (gate.admit) {
            if (const auto refused = gate.admit(req))
                return refusal(refused->status.value_or(403), refused->message);
        }
    }
    Admission admission;
    if (gate.places && (chunked || length > smallBody)) {
        auto place = gate.places->take(gate.placeKeys ? gate.placeKeys(req) : QStringList());
        if (auto* busy = std::get_if<Busy>(&place)) {
            admission.status = 503;
            admission.busy = std::move(*busy);
            return admission;
        }
        admission.hold = std::get<ConcurrencyLimit::Place>(std::move(place));
    }
    admission.body = chunked ? Admission::Body::Chunked : Admission::Body::Length;
    // A chunked body also brings its framing: a chunk header per chunk at most.
    admission.maxBytes = chunked ? gate.maxBody + gate.maxBody / 8 + 4096 : length;
    return admission;
}

} // namespace standin
