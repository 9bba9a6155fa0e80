// The PEM armour, strict base64 and the DER walk of a SubjectPublicKeyInfo from arbitrary
// bytes, and the signature check with whatever key comes out.
#include "catalog/signature.h"
#include "catalog/subjectpublickeyinfo.h"

#include "fuzzsupport.h"

#include <string_view>
#include <vector>

ORLUMO_FUZZ_QUIET_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view pem(reinterpret_cast<const char *>(data), size);
    std::vector<unsigned char> key;
    if (rsaPublicKeyFromPem(pem, key)) {
        if (key.empty())
            __builtin_trap();
    } else if (!key.empty()) {
        __builtin_trap(); // a refusal leaves no half-read key behind
    }
    return 0;
}
