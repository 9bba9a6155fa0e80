#include "platform/propertylist.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Property list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateOffset = 978307200;

// libplist builds and frees trees recursively, so a list nested deeper than this is refused
// before it gets there. The system's tools print a few levels.
constexpr int maxNesting = 256;

// The nesting of an XML property list's arrays and dictionaries, counted from its tags; an
// upper bound, which is all the guard needs. Comments, CDATA sections and processing
// instructions are skipped whole: a closing tag written inside one must not hide a real level
// from the count, and a stray closing tag never takes the count below zero.
bool xmlNestingWithinLimit(const QByteArray &data)
{
    static const struct
    {
        const char *open;
        const char *close;
    } skipped[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    int depth = 0;
    for (qsizetype i = data.indexOf('<'); i >= 0; i = data.indexOf('<', i + 1)) {
        const QByteArrayView rest = QByteArrayView(data).sliced(i);
        bool wasSkipped = false;
        for (const auto &section : skipped) {
            if (!rest.startsWith(section.open))
                continue;
            const qsizetype end = data.indexOf(section.close, i + qstrlen(section.open));
            if (end < 0)
                return true;
            i = end;
            wasSkipped = true;
            break;
        }
        if (wasSkipped)
            continue;
        const bool closing = rest.startsWith("</");
        const QByteArrayView name = rest.sliced(closing ? 2 : 1);
        if (!name.startsWith("array") && !name.startsWith("dict"))
            continue;
        const qsizetype end = data.indexOf('>', i);
        const bool empty = end > 0 && data.at(end - 1) == '/';
        if (closing)
            depth = qMax(0, depth - 1);
        else if (!empty && ++depth > maxNesting)
            return false;
    }
    return true;
}

quint64 readBigEndian(const QByteArray &data, qsizetype offset, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(data.at(offset + i));
    return value;
}

// The nesting of a binary property list, followed through its object references (shared
// objects counted once, a reference cycle refused). False when too deep, cyclic or malformed
// in a way that matters here; everything else is left to libplist.
bool binaryNestingWithinLimit(const QByteArray &data)
{
    if (data.size() < 8 + 32)
        return true;
    const qsizetype trailer = data.size() - 32;
    const int offsetSize = quint8(data.at(trailer + 6));
    const int refSize = quint8(data.at(trailer + 7));
    const quint64 count = readBigEndian(data, trailer + 8, 8);
    const quint64 top = readBigEndian(data, trailer + 16, 8);
    const quint64 table = readBigEndian(data, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || top >= count ||
        table > quint64(trailer) || count > (quint64(trailer) - table) / quint64(offsetSize))
        return true;

    // The references an object holds: arrays and sets one per element, dictionaries two.
    auto references = [&](quint64 object, QList<quint64> &refs) {
        refs.clear();
        const quint64 offset =
            readBigEndian(data, qsizetype(table + object * offsetSize), offsetSize);
        if (offset >= quint64(trailer))
            return;
        const quint8 marker = quint8(data.at(qsizetype(offset)));
        const int type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return;
        quint64 items = marker & 0x0F;
        qsizetype at = qsizetype(offset) + 1;
        if (items == 0x0F) {
            if (at >= trailer)
                return;
            const int size = 1 << (quint8(data.at(at)) & 0x0F);
            if (size > 8 || at + 1 + size > trailer)
                return;
            items = readBigEndian(data, at + 1, size);
            at += 1 + size;
        }
        if (type == 0xD)
            items *= 2;
        if (items > quint64(trailer - at) / quint64(refSize))
            return;
        for (quint64 i = 0; i < items; ++i)
            refs << readBigEndian(data, at + qsizetype(i) * refSize, refSize);
    };

    // Depth-first with an explicit stack: 0 unseen, -1 on the current path, n > 0 the depth
    // below the object.
    std::vector<int> depth(std::size_t(count), 0);
    struct Frame
    {
        quint64 object;
        QList<quint64> refs;
        qsizetype next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({top, {}, 0});
    references(top, stack.back().refs);
    depth[std::size_t(top)] = -1;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.refs.size()) {
            int below = 1;
            for (const quint64 ref : std::as_const(frame.refs)) {
                // A reference past the object table was not followed; libplist refuses it.
                if (ref < count)
                    below = std::max(below, depth[std::size_t(ref)] + 1);
            }
            depth[std::size_t(frame.object)] = below;
            stack.pop_back();
            continue;
        }
        const quint64 child = frame.refs.at(frame.next++);
        if (child >= count)
            continue;
        if (depth[std::size_t(child)] == -1)
            return false;
        if (depth[std::size_t(child)] > 0)
            continue;
        if (int(stack.size()) >= maxNesting)
            return false;
        depth[std::size_t(child)] = -1;
        stack.push_back({child, {}, 0});
        references(child, stack.back().refs);
    }
    return true;
}

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};

QString takeString(char *text)
{
    const QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

QVariant toVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        if (value <= uint64_t(std::numeric_limits<qint64>::max()))
            return QVariant(qint64(value));
        return QVariant(quint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char *value = nullptr;
        if (plist_get_node_type(node) == PLIST_KEY)
            plist_get_key_val(node, &value);
        else
            plist_get_string_val(node, &value);
        return QVariant(takeString(value));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        list.reserve(qsizetype(size));
        for (uint32_t i = 0; i < size; ++i)
            list << toVariant(plist_array_get_item(node, i));
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            map.insert(takeString(key), toVariant(value));
        }
        std::free(iter);
        return QVariant(map);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return QVariant(QDateTime::fromMSecsSinceEpoch(
            (referenceDateOffset + seconds) * 1000 + microseconds / 1000, Qt::UTC));
    }
    case PLIST_DATA: {
        char *value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        const QByteArray data(value, qsizetype(length));
        std::free(value);
        return QVariant(data);
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(quint64(value));
    }
    case PLIST_NONE:
        break;
    }
    return QVariant();
}

// libplist aborts (a failed assertion) when it hands out a key or string that holds a NUL
// character, which a binary list can smuggle in as UTF-16. No tool prints one; such a list is
// refused. The XML form writes every string and key with its full length and nothing else
// with a NUL byte, so one search of it finds them all.
bool holdsNulCharacter(plist_t root)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const bool found = xml && std::memchr(xml, 0, length) != nullptr;
    plist_to_xml_free(xml);
    return found;
}

} // namespace

bool parsePropertyList(const QByteArray &data, QVariant &value, QString &error)
{
    value = QVariant();
    if (data.isEmpty() || data.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
        error = QStringLiteral("not a property list");
        return false;
    }
    const bool binary = data.startsWith("bplist00");
    if (!(binary ? binaryNestingWithinLimit(data) : xmlNestingWithinLimit(data))) {
        error = QStringLiteral("property list nested too deeply");
        return false;
    }
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    const std::unique_ptr<void, PlistFree> owner(root);
    if (!root || holdsNulCharacter(root)) {
        error = QStringLiteral("not a property list");
        return false;
    }
    value = toVariant(root);
    return true;
}

} // namespace platform
