#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace standin {

// The client connection a worker is serving, as the places its request takes see it (see
// ConcurrencyLimit): a place taken back ends the connection, so that its worker's reads and
// writes fail at once rather than at their time-outs. Ending is possible only while the worker
// serves the connection; once it is handed back or closed, its descriptor may already be another's.
class ServedConnection {
public:
    // Marks fd as the connection the calling thread serves until end().
    static std::shared_ptr<ServedConnection> begin(int fd);
    // The connection the calling thread serves; null outside a served request (a test's own thread).
    static std::shared_ptr<ServedConnection> current();

    explicit ServedConnection(int fd) : m_fd(fd) {}
    // The worker is done with it: it is no longer the thread's, and end() no longer reaches it.
    void release();
    // Shuts the connection down both ways while it is served; else nothing.
    void end();
    // The request is past what a slow client can stretch (its body is in, the server is at work on
    // it): the places it holds are no longer taken back.
    void keepPlaces();
    // A place taken for the connection's request, to be kept by keepPlaces.
    void track(const std::shared_ptr<std::atomic<bool>>& kept);

    // Bounds what the system holds of the replies not yet taken by the client (SO_SNDBUF), so that
    // what the server has written follows what the client has read within that many bytes.
    void limitSendBuffer(int bytes);

private:
    std::mutex m_mutex;
    int m_fd;
    std::vector<std::weak_ptr<std::atomic<bool>>> m_places;
};

} // namespace standin
