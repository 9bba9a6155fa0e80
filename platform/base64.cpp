#include "platform/base64.h"

#include <QByteArray>

namespace platform {

namespace {

bool isAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Qt's decoder in its aborting mode still tolerates a missing pad, so the shape is checked
// here first: whole quads, and "=" only as the last one or two characters.
bool hasStrictShape(std::string_view text)
{
    if (text.size() % 4 != 0)
        return false;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (!isAlphabet(text[i]))
            return false;
    }
    return true;
}

} // namespace

bool decodeBase64Strict(std::string_view text, std::vector<unsigned char> &out)
{
    out.clear();
    if (!hasStrictShape(text))
        return false;
    const auto result = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(text.data(), qsizetype(text.size())),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    out.assign(result.decoded.cbegin(), result.decoded.cend());
    return true;
}

} // namespace platform
