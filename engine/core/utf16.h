// UTF-8 <-> UTF-16: text positions count UTF-16 code units, so the text layer keeps std::u16string and
// converts where text enters or leaves it (scripts, files). Malformed input (bad or overlong sequences,
// lone or encoded surrogates) becomes U+FFFD; nothing is dropped.
#pragma once

#include <string>
#include <string_view>

namespace engine {

std::u16string Utf8ToUtf16(std::string_view s);

// The well-formed UTF-8 sequence starting at s[i]: its length, with its code point in *cp; 0 when the
// bytes there are not one (bad, cut short or overlong, a surrogate, past U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace engine
