/*
 * Ties each worker thread to the connection it serves through a thread-local pointer: begin sets
 * it, and release clears both the descriptor and the pointer. end and limitSendBuffer act on the
 * descriptor only while it is still set. Every member shares one mutex, so end never shuts down a
 * descriptor after release has given it up.
 */
#include "ServedConnection.h"

#include <sys/socket.h>

namespace standin {

namespace {
thread_local std::shared_ptr<ServedConnection> t_served;
}

std::shared_ptr<ServedConnection> ServedConnection::begin(int fd) {
    t_served = std::make_shared<ServedConnection>(fd);
    return t_served;
}

std::shared_ptr<ServedConnection> ServedConnection::current() {
    return t_served;
}

void ServedConnection::release() {
    {
        std::lock_guard lock(m_mutex);
        m_fd = -1;
    }
    // The pointer is thread-local, so only a release on the serving thread clears it.
    if (t_served.get() == this)
        t_served.reset();
}

void ServedConnection::end() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void ServedConnection::keepPlaces() {
    std::lock_guard lock(m_mutex);
    for (const auto& place : m_places)
        if (const auto kept = place.lock())
            *kept = true;
    m_places.clear();
}

void ServedConnection::track(const std::shared_ptr<std::atomic<bool>>& kept) {
    std::lock_guard lock(m_mutex);
    // Drops places whose flags no longer exist, so the list holds only live ones.
    std::erase_if(m_places, [](const auto& place) { return place.expired(); });
    m_places.push_back(kept);
}

void ServedConnection::limitSendBuffer(int bytes) {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

} // namespace standin
