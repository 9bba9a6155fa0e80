#include "products/catalogvalues.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringBuilder>
#include <QStringList>
#include <QStringTokenizer>

namespace {

const QString referenceMarker = QStringLiteral("<dl_md_val:");

struct Budget
{
    int substitutionsLeft = maxMetadataSubstitutions;
    qsizetype maxLength = 0;
};

QString expand(const QJsonObject &root, const QString &input, bool asKey, int depth, Budget &budget)
{
    QString text = input;
    while (budget.substitutionsLeft > 0) {
        const qsizetype start = text.indexOf(referenceMarker);
        if (start < 0)
            return text;
        qsizetype close = -1;
        int nesting = 0;
        for (qsizetype i = start + 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('<')) {
                ++nesting;
            } else if (c == QLatin1Char('>')) {
                if (nesting == 0) {
                    close = i;
                    break;
                }
                --nesting;
            }
        }
        if (close < 0)
            return text;
        const qsizetype pathStart = start + referenceMarker.size();
        const QString path = text.mid(pathStart, close - pathStart);
        // A reference nested too deep inside paths stays as written.
        if (depth >= maxMetadataNesting)
            return text;
        --budget.substitutionsLeft;

        const QStringList parts = path.split(QLatin1Char('.'));
        // A part without a '<' holds no reference: it is its own expansion.
        const auto expandPart = [&](const QString &part, bool partAsKey) {
            return part.contains(QLatin1Char('<'))
                       ? expand(root, part, partAsKey, depth + 1, budget)
                       : part;
        };
        QJsonObject current = root;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            current = current.value(expandPart(parts[i], true)).toObject();
        const QString leaf = expandPart(parts.last(), false);
        const QString replacement = asKey ? leaf : current.value(leaf).toString();
        if (text.size() - (close + 1 - start) + replacement.size() > budget.maxLength)
            return text;
        text.replace(start, close + 1 - start, replacement);
    }
    return text;
}

} // namespace

QString expandMetadataValues(const QJsonObject &root, const QString &text, bool asKey)
{
    // Most values have no reference; looking for the marker's first character alone is several
    // times cheaper than looking for the marker, and the parse asks about every value it reads.
    if (!text.contains(QLatin1Char('<')) || !text.contains(referenceMarker))
        return text;
    Budget budget;
    budget.maxLength = text.size() + maxExpansionGrowth;
    return expand(root, text, asKey, 0, budget);
}

QString readExpanded(const QJsonObject &root, const QJsonObject &object, QStringView key)
{
    // The parse reads some forty values of every entry: through the member's reference no value
    // object is copied. (Qt 6.4 looks a UTF-16 key up faster than a Latin-1 one, and a key made
    // a QString for the look-up costs an allocation, so the parse names its keys as u"...".)
    const auto member = object.constFind(key);
    return expandMetadataValues(root, member == object.constEnd() ? QString()
                                                                  : member.value().toString());
}

bool listContainsToken(const QString &list, const QString &token)
{
    // Views of the parts: every entry's platform list is asked about, twice.
    for (const QStringView part : QStringTokenizer(list, QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isMacEntry(const QString &os, const QString &platforms)
{
    return os.compare(QLatin1String("MacOS"), Qt::CaseInsensitive) == 0 ||
           listContainsToken(platforms, QStringLiteral("Mac 64-Bit"));
}

PlatformKind platformKindOf(const QString &os, const QString &platforms)
{
    // Windows is tested first, so an entry listing both "Windows 64-Bit" and "Mac 64-Bit" counts
    // as Windows, although isMacEntry accepts it.
    if (os.compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0 ||
        listContainsToken(platforms, QStringLiteral("Windows 64-Bit")) ||
        listContainsToken(platforms, QStringLiteral("Windows Arm64")))
        return Windows;
    if (isMacEntry(os, platforms))
        return MacOS;
    return Windows;
}

QString composeBaseKey(const QString &productId, const QString &os, const QString &title,
                       const QString &lineName, const QString &host)
{
    // Built in one allocation: every entry's key is composed once or twice.
    if (!productId.isEmpty())
        return productId % QLatin1String(" for ") % os;
    if (host.isEmpty())
        return title % QLatin1Char(' ') % lineName % QLatin1String(" for ") % os;
    return title % QLatin1Char(' ') % lineName % QLatin1String(" for ") % os % QLatin1Char(' ') %
           host;
}

QStringList tagsOf(const QJsonObject &entry)
{
    QStringList tags;
    const QJsonValue value = entry.value(u"depot_tags");
    if (!value.isArray())
        return tags;
    // Const: a loop over a shared array's other iterators would copy it first.
    const QJsonArray array = value.toArray();
    for (const QJsonValue &tag : array) {
        if (tag.isString())
            tags.append(tag.toString());
    }
    return tags;
}

QString hostNameOf(const QJsonArray &hostInfos, const QJsonArray &hostNames, const QString &host,
                   const QString &description)
{
    if (hostInfos.size() == 1)
        return host;
    // The order of the set decides: with "Host" before "Host Pro", a description naming "Host Pro"
    // gives "Host".
    for (const QJsonValue &name : hostNames) {
        if (name.isString() && description.contains(name.toString(), Qt::CaseInsensitive))
            return name.toString();
    }
    return description;
}
