// The signed catalogue copy that the Depot app keeps on disk: downloads.json with its digest
// document downloads.digest, in the local metadata folder. The launcher only reads it.
#pragma once

#include "catalog/signature.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <string_view>

// <generic data location>/Orlumo/Orlumo Depot/Cache/local_metadata
QString localMetadataFolder();

// True when the folder holds a catalogue that verifies against its digest; catalogue then
// holds its bytes and a non-null document its parsed array. Every rejection is logged, except
// a missing folder, which is silent.
//
// A signed copy never expires, so an old one put back in the folder would take the machine
// back to an old Depot app, or hide every newer one. When serverAnswer (the catalogue just
// fetched over TLS, fresh) is a product array, a copy whose newest Depot version is lower
// than the answer's (or that offers none while the answer does) is refused too; an equal or
// newer copy is used.
[[nodiscard]] bool loadLocalMetadata(QByteArray &catalogue,
                                     std::string_view publicKeyPem = compiledInCatalogKey,
                                     const QJsonDocument &serverAnswer = QJsonDocument(),
                                     QJsonDocument *document = nullptr);
