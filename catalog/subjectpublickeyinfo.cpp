#include "catalog/subjectpublickeyinfo.h"

#include "platform/base64.h"

#include <cstdint>
#include <string>

namespace {

constexpr unsigned char sequenceTag = 0x30;
constexpr unsigned char bitStringTag = 0x03;

// One DER element inside [pos, end): its content is [contentBegin, contentEnd).
struct Element
{
    size_t contentBegin = 0;
    size_t contentEnd = 0;
};

// Reads the tag and length at pos. Lengths take the short form or the long form with one to
// four length bytes; an indefinite length or content that runs past end fails.
bool readElement(const std::vector<unsigned char> &der, size_t pos, size_t end, unsigned char tag,
                 Element &element)
{
    if (pos >= end || end - pos < 2 || der[pos] != tag)
        return false;
    const unsigned char first = der[pos + 1];
    size_t cursor = pos + 2;
    std::uint64_t length = first;
    if (first & 0x80) {
        const size_t lengthBytes = first & 0x7f;
        if (lengthBytes == 0 || lengthBytes > 4 || end - cursor < lengthBytes)
            return false;
        length = 0;
        for (size_t i = 0; i < lengthBytes; ++i)
            length = (length << 8) | der[cursor + i];
        cursor += lengthBytes;
    }
    if (length > end - cursor)
        return false;
    element.contentBegin = cursor;
    element.contentEnd = cursor + size_t(length);
    return true;
}

// The PEM body: every line but the empty ones and the "-----" markers, trimmed and joined.
std::string pemBody(std::string_view pem)
{
    static constexpr std::string_view whitespace = " \t\r\n\v\f";
    std::string body;
    size_t start = 0;
    while (start <= pem.size()) {
        size_t stop = pem.find('\n', start);
        if (stop == std::string_view::npos)
            stop = pem.size();
        std::string_view line = pem.substr(start, stop - start);
        const size_t first = line.find_first_not_of(whitespace);
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(whitespace) - first + 1);
            if (line.substr(0, 5) != "-----")
                body += line;
        }
        start = stop + 1;
    }
    return body;
}

} // namespace

bool rsaPublicKeyFromPem(std::string_view pem, std::vector<unsigned char> &rsaPublicKey)
{
    rsaPublicKey.clear();
    std::vector<unsigned char> der;
    if (!platform::decodeBase64Strict(pemBody(pem), der))
        return false;
    Element outer;
    Element algorithm;
    Element bitString;
    if (!readElement(der, 0, der.size(), sequenceTag, outer) ||
        !readElement(der, outer.contentBegin, outer.contentEnd, sequenceTag, algorithm) ||
        !readElement(der, algorithm.contentEnd, outer.contentEnd, bitStringTag, bitString))
        return false;
    // The first content byte counts the unused bits of the last byte; a key has none.
    if (bitString.contentEnd - bitString.contentBegin < 2 || der[bitString.contentBegin] != 0)
        return false;
    rsaPublicKey.assign(der.begin() + std::ptrdiff_t(bitString.contentBegin) + 1,
                        der.begin() + std::ptrdiff_t(bitString.contentEnd));
    return true;
}
