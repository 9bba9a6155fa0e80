/*
 * Hands property list bytes to libplist and copies the node tree it builds into Qt values.
 * parsePropertyList checks the size, parses and owns the tree, while toVariant walks it
 * recursively. The tree is freed once the walk is over, so the result must hold copies and no
 * pointer into libplist's memory.
 */
#include "platform/propertylist.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace platform {

namespace {

// Property list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateOffset = 978307200;

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};

// Takes ownership of a string that libplist allocated and frees it after copying. A null text
// gives an empty string.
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
        // The items still belong to the array node, so they are converted but not freed here.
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
            // A null value marks the end of the dictionary; freeing a null key is harmless.
            if (!value) {
                std::free(key);
                break;
            }
            // The key is a separate allocation that takeString frees, while the value stays owned
            // by the tree. The map sorts by key, so the order of the list is not kept.
            map.insert(takeString(key), toVariant(value));
        }
        std::free(iter);
        return QVariant(map);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // The qint64 offset makes the arithmetic 64-bit. For example, 1 second and 500000
        // microseconds give 978307201 * 1000 + 500 = 978307201500 ms; fractions of a millisecond
        // are dropped.
        return QVariant(QDateTime::fromMSecsSinceEpoch(
            (referenceDateOffset + seconds) * 1000 + microseconds / 1000, Qt::UTC));
    }
    case PLIST_DATA: {
        char *value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        // Copied by length, because data may contain zero bytes.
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

} // namespace

bool parsePropertyList(const QByteArray &data, QVariant &value, QString &error)
{
    value = QVariant();
    // libplist takes a 32-bit length, so a larger size would be cut by the cast below.
    if (data.isEmpty() || data.size() > qsizetype(std::numeric_limits<uint32_t>::max())) {
        error = QStringLiteral("not a property list");
        return false;
    }
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    // Frees the tree on every return, after toVariant has finished with it.
    const std::unique_ptr<void, PlistFree> owner(root);
    if (!root) {
        error = QStringLiteral("not a property list");
        return false;
    }
    value = toVariant(root);
    return true;
}

} // namespace platform
