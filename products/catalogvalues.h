// Reading values of a catalogue entry: "<dl_md_val:path>" references to other members of the
// same entry, the platform tests and the product keys.
#pragma once

#include "products/productmodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Bounds on one expansion, so values that refer to themselves (directly or through each other)
// end soon: substitutions in all, nesting of references inside reference paths, and how much
// a text may grow. Past a bound the text is returned with the substitutions made so far.
inline constexpr int maxMetadataSubstitutions = 64;
inline constexpr int maxMetadataNesting = 16;
inline constexpr qsizetype maxExpansionGrowth = 16 * 1024;

// Replaces every reference "<dl_md_val:a.b.c>" in text by the string member c of the object
// member b of the object member a of root. With asKey, a reference becomes its leaf name.
QString expandMetadataValues(const QJsonObject &root, const QString &text, bool asKey = false);

// object[key] as a string (empty unless it is one), expanded with root.
QString readExpanded(const QJsonObject &root, const QJsonObject &object, QStringView key);

// Whether the comma-separated list holds token (parts trimmed, letter case ignored).
bool listContainsToken(const QString &list, const QString &token);
bool isMacEntry(const QString &os, const QString &platforms);
// Windows for a Windows entry, MacOS for a Mac entry. An entry for neither (lenient parses only)
// keeps the model's default, Windows.
PlatformKind platformKindOf(const QString &os, const QString &platforms);

QString composeBaseKey(const QString &productId, const QString &os, const QString &title,
                       const QString &lineName, const QString &host);

// The strings of the entry's "depot_tags" array, empty when it is not an array; a tag is held
// when the list contains it (case-sensitive). Read once per entry: every tag test of an entry
// is then a scan of a few strings, not a look-up in the entry.
QStringList tagsOf(const QJsonObject &entry);

// The host name of one element of an entry's "host_info_set": the entry's host when the set has
// one element, else the first "host_set" string found in the description (letter case ignored),
// else the description.
QString hostNameOf(const QJsonArray &hostInfos, const QJsonArray &hostNames, const QString &host,
                   const QString &description);
