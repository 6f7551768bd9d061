// UTF-8 and UTF-16 conversion for the Windows system interfaces, which take
// and give UTF-16 text. Kept free of system calls so that it is tested on
// every host.
#pragma once

#include <string>
#include <string_view>

namespace sl::unicode {

// Each byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// Each unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace sl::unicode
