// Strict base64 decoding: the standard alphabet with its padding, nothing else.
#pragma once

#include <string_view>
#include <vector>

namespace platform {

// Decodes text of the standard base64 alphabet whose length is a multiple of four, with at
// most two "=" at its end. Whitespace, line breaks, a missing pad or any other character make
// it fail; out is then empty.
[[nodiscard]] bool decodeBase64Strict(std::string_view text, std::vector<unsigned char> &out);

} // namespace platform
