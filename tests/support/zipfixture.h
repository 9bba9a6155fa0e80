// Zip archives written byte by byte, for cases Info-ZIP's zip will not make: lying sizes, bad
// CRCs, hostile names, links to anywhere, entries without a Unix mode.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace ZipFixture {

struct Entry
{
    QByteArray name;
    QByteArray data;
    // Unix mode with file type (S_IFREG | 0644 ...); 0 writes no Unix mode at all.
    quint32 unixMode = 0100644;
    bool deflate = true;
    // The uncompressed size the headers claim; -1: the real one.
    qint64 declaredSize = -1;
    bool badCrc = false;
};

Entry file(const QByteArray &name, const QByteArray &data, quint32 permissions = 0644);
Entry folder(const QByteArray &name, quint32 permissions = 0755);
Entry link(const QByteArray &name, const QByteArray &target);

QByteArray build(const QList<Entry> &entries);
[[nodiscard]] bool write(const QString &path, const QList<Entry> &entries);

// Runs Info-ZIP's zip in folder with arguments (e.g. "-r", "-y", "out.zip", "Payload").
[[nodiscard]] bool runInfoZip(const QString &folder, const QStringList &arguments);

} // namespace ZipFixture

Q_DECLARE_METATYPE(ZipFixture::Entry)
