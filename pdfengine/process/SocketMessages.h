#pragma once

#include <cstddef>
#include <span>
#include <sys/types.h>

// One message on a Unix socket with descriptors handed over beside it (SCM_RIGHTS): the page helpers'
// frames and the fork server's requests.
namespace SocketMessages {

// At most this many descriptors go beside one message.
constexpr std::size_t kMostDescriptors = 2;

// Sends `size` bytes of `bytes` on `socket` (never raising SIGPIPE) with `descriptors` beside them: what
// sendmsg answered, or -1 for more descriptors than kMostDescriptors.
ssize_t send(int socket, const void* bytes, std::size_t size, std::span<const int> descriptors = {});

} // namespace SocketMessages
