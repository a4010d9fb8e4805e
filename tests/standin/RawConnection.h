#pragma once

#include <QtGlobal>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A raw loopback connection, for clients no HTTP library would be: slow, half-sent, or lying
// about their bodies.
class RawConnection {
public:
    explicit RawConnection(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    int socket() const { return m_fd; }
    bool send(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Everything the server sends until it closes the connection (blocks until then).
    std::string readToClose() {
        std::string all;
        char buffer[4096];
        ssize_t got;
        while ((got = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            all.append(buffer, size_t(got));
        return all;
    }

    // One reply with a Content-Length body, or an interim one ("100 Continue"), or what came before
    // the server closed the connection (blocks until then).
    std::string readReply() {
        std::string reply;
        size_t whole = std::string::npos;
        char c = 0;
        while (reply.size() != whole && ::recv(m_fd, &c, 1, 0) == 1) {
            reply += c;
            if (whole == std::string::npos && reply.size() >= 4 &&
                reply.compare(reply.size() - 4, 4, "\r\n\r\n") == 0) {
                const size_t length = reply.find("Content-Length: ");
                whole =
                    reply.size() + (length == std::string::npos ? 0 : std::stoul(reply.substr(length + 16)));
            }
        }
        return reply;
    }

    // Whether the server has closed the connection, reading (and dropping) what it sends and
    // waiting up to ms for the close.
    bool closedWithin(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(0, left.count()))) <= 0)
                return false;
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return true;
        }
    }

private:
    int m_fd;
    bool m_connected = false;
};

inline int statusOf(const std::string& reply) {
    // "HTTP/1.1 413 Payload Too Large"
    return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

// The Host line of a request to the stand-in on port.
inline std::string hostLine(quint16 port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// One chunk of a chunked body: its size in hex, its data.
inline std::string chunkOf(const std::string& data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}
