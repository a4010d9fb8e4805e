/*
 * Sends the bytes as a single iovec in one sendmsg call. When descriptors are given, they go in
 * one SCM_RIGHTS control message; with none, msg_control stays null and a plain message goes out.
 */
#include "pdfengine/process/SocketMessages.h"

#include <cstring>
#include <sys/socket.h>

namespace SocketMessages {

ssize_t send(int socket, const void* bytes, std::size_t size, std::span<const int> descriptors) {
    if (descriptors.size() > kMostDescriptors)
        return -1;
    iovec part{const_cast<void*>(bytes), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // The buffer is sized for kMostDescriptors, so it holds any allowed count. alignas lets
    // CMSG_FIRSTHDR place a cmsghdr at its start.
    alignas(cmsghdr) char control[CMSG_SPACE(kMostDescriptors * sizeof(int))] = {};
    if (!descriptors.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(descriptors.size() * sizeof(int));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(descriptors.size() * sizeof(int));
        std::memcpy(CMSG_DATA(header), descriptors.data(), descriptors.size() * sizeof(int));
    }
    return sendmsg(socket, &message, MSG_NOSIGNAL);
}

} // namespace SocketMessages
