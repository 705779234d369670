#pragma once
// Byte-text comparisons, searches and copies over UTF-8 texts that carry an
// explicit length. Plain functions without shared state; any thread may call.
#include <cstddef>
#include <memory>

// A text length of kSizeCString means "up to the terminating NUL".
inline constexpr size_t kSizeCString = static_cast<size_t>(-1);

// The length of `text` once kSizeCString is resolved (0 for a null text).
size_t TextLength_Resolve(const char* text, size_t length);

// Compare `text` (`length` bytes) with the NUL-terminated `other`: negative,
// 0 or positive. A shorter text that is a prefix of the other sorts first.
int TextCompareNoCase(const char* text, size_t length, const char* other);
int TextCompare(const char* text, size_t length, const char* other);

// 0 when `text` begins with `prefix` (case-sensitive); negative or positive otherwise.
int TextHasPrefix(const char* text, size_t length, const char* prefix);

// The number of bytes before the NUL, at most `maximum`.
size_t TextLengthN(const char* text, size_t maximum);

// The first occurrence of `needle` in `text` without regard to ASCII case;
// a missing or empty needle gives `text` itself; no occurrence gives nullptr.
const char* TextFindNoCase(const char* text, const char* needle);

// A new NUL-terminated copy of at most `maximum` bytes of `text`, stopping at
// its NUL; nullptr for a null text. The caller owns the copy.
std::unique_ptr<char[]> StringCopyN(const char* text, size_t maximum);
