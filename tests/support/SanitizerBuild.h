#ifndef SANITIZERBUILD_H
#define SANITIZERBUILD_H

// Whether the tests run in a build with AddressSanitizer (clang and GCC name it differently).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVRA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVRA_ADDRESS_SANITIZER 1
#endif

namespace SanitizerBuild {

#ifdef KELVRA_ADDRESS_SANITIZER
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif

} // namespace SanitizerBuild

#endif // SANITIZERBUILD_H
