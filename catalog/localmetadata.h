// The signed catalogue copy that the Depot app keeps on disk: downloads.json with its digest
// document downloads.digest, in the local metadata folder. The launcher only reads it.
#pragma once

#include "catalog/signature.h"

#include <QByteArray>
#include <QString>

#include <string_view>

// <generic data location>/Orlumo/Orlumo Depot/Cache/local_metadata
QString localMetadataFolder();

// True when the folder holds a catalogue that verifies against its digest; catalogue then
// holds its bytes. Every rejection is logged, except a missing folder, which is silent.
[[nodiscard]] bool loadLocalMetadata(QByteArray &catalogue,
                                     std::string_view publicKeyPem = compiledInCatalogKey);
