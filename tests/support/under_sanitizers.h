#pragma once
// Whether this build runs under AddressSanitizer, which makes everything
// several times slower (g++ says so by a macro, clang by a feature): tests
// of how soon something answers skip themselves there.

#if defined(__SANITIZE_ADDRESS__)
#define LORVI_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LORVI_UNDER_ASAN 1
#endif
#endif
