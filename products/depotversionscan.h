// A light scan of a catalogue for the newest version of the Depot app it offers: only the
// members that say which product an entry belongs to and its version are read, so the scan
// requests no images, runs no detection tools and logs nothing. It lets two catalogues be
// compared before either is parsed in full.
#pragma once

#include <QJsonArray>
#include <QString>

// The version text of the Depot app's newest suite entry for macOS in catalogue (the entry a
// full parse makes the product's latest suite record), compared by versionNumber; empty when
// the catalogue offers none.
QString newestDepotVersion(const QJsonArray &catalogue);
