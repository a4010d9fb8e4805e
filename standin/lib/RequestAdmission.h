#pragma once

#include "ConcurrencyLimit.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace httplib {
struct Request;
}

namespace standin {

class StandinContext;

// What the server decides on a request's line and headers alone, before it reads a byte of the
// body: a refusal, or how much body it may read.
struct Admission {
    enum class Body { None, Length, Chunked };

    std::optional<int> status; // a refusal: its status and message; the connection then ends
    QString message;
    std::optional<Busy> busy; // a refusal for load (every place of the route's taken), replied by replyBusy
    Body body = Body::None;
    qint64 maxBytes = 0;        // bytes the body may take on the wire, its framing included
    std::shared_ptr<void> hold; // the route's place for the request (RouteGate::places), kept until it ends
};

// The checks, in order: every header's name must be well formed; the Host must be the stand-in
// itself (a web page that reaches the port through a name of its own gets 421); the body must be
// framed one way only, by one Content-Length or by chunks, and not compressed (the HTTP library
// would inflate it before any size check); its length must be within the route's gate; and a body
// beyond smallBody is read only for a caller that the route would serve: the token of a usable
// account, the route's own check (an upload link's key) and a place among the route's requests in
// progress (a few uploads per account at once).
Admission admitRequest(const StandinContext& context, const httplib::Request& req, quint16 port,
                       qint64 smallBody);

} // namespace standin
