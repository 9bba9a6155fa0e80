// The digest document parse and the catalogue check from arbitrary bytes.
#include "catalog/catalogdigest.h"

#include "fuzzsupport.h"

#include <QByteArray>

ORLUMO_FUZZ_QUIET_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), qsizetype(size));
    CatalogDigest digest;
    QString error;
    if (parseDigest(document, digest, error)) {
        // A parsed digest must be safe to check any catalogue against, this one included.
        QString verifyError;
        (void)verifyCatalog(document, digest, verifyError);
    } else if (error.isEmpty()) {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
