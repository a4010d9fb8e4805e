#pragma once

// Whether this build runs under AddressSanitizer (GCC says so with __SANITIZE_ADDRESS__, clang with
// __has_feature): its allocator and its shadow memory change what the engine may do with memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool underAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool underAddressSanitizer = false;
#endif
