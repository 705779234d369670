#pragma once
// Names made from user text: UTF-8 truncation, disk volume names and DNS host
// labels. Plain functions without shared state; any thread may call.
#include "core/text/text_compare.h"

#include <cstddef>

inline constexpr size_t kDNSLabelBufferSize = 64;

// The largest length not above `maximum` (nor the text's length) at which the
// text ends on a complete, valid UTF-8 character. An incomplete trailing
// sequence, a lead byte that does not match its sequence length and an
// encoded UTF-16 surrogate are dropped whole.
size_t UTF8_TruncatedLength(const char* text, size_t length, size_t maximum);

// Makes a volume name: white space becomes ' ', '/' and ':' become '_',
// leading '.' characters go; at most 31 bytes are taken and the result is cut
// to at most 27 on a character boundary; an empty result is "Untitled".
// Copies the result (cut to fit, NUL-terminated) into `buffer` when given;
// returns whether it differs from `name`.
bool VolumeName_MakeValid(const char* name, size_t length, char* buffer, size_t bufferSize);

// A DNS host label from the NUL-terminated `name`: apostrophes (' and U+2019)
// are dropped, ASCII letters and digits kept, every other run of characters
// becomes one '-', never first or last; at most 63 characters. `buffer` holds
// kDNSLabelBufferSize bytes. Returns `buffer`.
char* DNSLabel_FromName(const char* name, char* buffer);
