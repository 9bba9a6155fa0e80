// One place a package can be fetched from: its address and the SHA-256 the file from there
// must have. The catalogue lists several for one package, in the order they are to be tried;
// the product installer tries them in that order.
#pragma once

#include <QString>

struct DownloadSource
{
    QString url;
    // Expected SHA-256 as hexadecimal text; empty means no verification.
    QString sha256;
};
