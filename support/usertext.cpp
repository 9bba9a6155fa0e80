#include "support/usertext.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>

#include <cerrno>

namespace {

struct Composition
{
    // Empty for a composed pattern, which is not translated.
    QByteArray source;
    QString pattern;
    QStringList arguments;
};

// Texts are made on the worker threads and shown on the GUI thread.
class Compositions
{
public:
    void remember(const QString &english, Composition composition)
    {
        QMutexLocker lock(&mutex);
        if (!byText.contains(english)) {
            order.enqueue(english);
            if (order.size() > capacity)
                byText.remove(order.dequeue());
        }
        byText.insert(english, std::move(composition));
    }

    bool find(const QString &english, Composition &composition) const
    {
        QMutexLocker lock(&mutex);
        const auto found = byText.constFind(english);
        if (found == byText.constEnd())
            return false;
        composition = *found;
        return true;
    }

private:
    // Far more than one run shows; a run that makes texts in a loop forgets the oldest.
    static constexpr int capacity = 512;
    mutable QMutex mutex;
    QHash<QString, Composition> byText;
    QQueue<QString> order;
};

Compositions &compositions()
{
    static Compositions instance;
    return instance;
}

// The system's reasons the launcher meets when it writes the download, its records and the
// folders around them, each under the words glibc gives it (the source a translation is
// found by). The system's own wording is matched at the time a text is shown, so macOS's
// words for the same error are translated too, and the texts themselves stay as the system
// made them: the install log reads what the system said.
struct SystemReason
{
    int number;
    const char *source;
};

constexpr SystemReason systemReasons[] = {
    {ENOSPC, QT_TRANSLATE_NOOP("Messages", "No space left on device")},
    {EDQUOT, QT_TRANSLATE_NOOP("Messages", "Disk quota exceeded")},
    {EACCES, QT_TRANSLATE_NOOP("Messages", "Permission denied")},
    {EPERM, QT_TRANSLATE_NOOP("Messages", "Operation not permitted")},
    {EROFS, QT_TRANSLATE_NOOP("Messages", "Read-only file system")},
    {ENOENT, QT_TRANSLATE_NOOP("Messages", "No such file or directory")},
    {EIO, QT_TRANSLATE_NOOP("Messages", "Input/output error")},
    {ELOOP, QT_TRANSLATE_NOOP("Messages", "Too many levels of symbolic links")},
    {ENXIO, QT_TRANSLATE_NOOP("Messages", "No such device or address")},
    {EISDIR, QT_TRANSLATE_NOOP("Messages", "Is a directory")},
    {ENOTDIR, QT_TRANSLATE_NOOP("Messages", "Not a directory")},
    {EEXIST, QT_TRANSLATE_NOOP("Messages", "File exists")},
    {EFBIG, QT_TRANSLATE_NOOP("Messages", "File too large")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("Messages", "File name too long")},
    {EMFILE, QT_TRANSLATE_NOOP("Messages", "Too many open files")},
    {ENOMEM, QT_TRANSLATE_NOOP("Messages", "Cannot allocate memory")},
    {EBUSY, QT_TRANSLATE_NOOP("Messages", "Device or resource busy")},
};

// The translation of a reason the system gave in its words, or an empty text for any other.
QString translatedSystemReason(const QString &reason)
{
    for (const SystemReason &known : systemReasons) {
        if (reason == QLatin1String(known.source) || reason == qt_error_string(known.number))
            return QCoreApplication::translate(userTextContext, known.source);
    }
    return {};
}

// Arguments nest (a reason inside an error), but never deeper than a text is built.
QString translated(const QString &english, int depth)
{
    Composition composition;
    if (depth > 8)
        return english;
    if (!compositions().find(english, composition)) {
        const QString reason = depth > 0 ? translatedSystemReason(english) : QString();
        return reason.isEmpty() ? english : reason;
    }
    QStringList arguments;
    arguments.reserve(composition.arguments.size());
    for (const QString &argument : composition.arguments)
        arguments.append(translated(argument, depth + 1));
    const QString pattern =
        composition.source.isEmpty()
            ? composition.pattern
            : QCoreApplication::translate(userTextContext, composition.source.constData());
    return substituteArguments(pattern, arguments);
}

} // namespace

QString substituteArguments(const QString &source, const QStringList &arguments)
{
    QString result;
    result.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('%') && i + 1 < source.size()) {
            const int n = source.at(i + 1).digitValue();
            if (n >= 1 && n <= arguments.size()) {
                result += arguments.at(n - 1);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString userText(const char *source, const QStringList &arguments)
{
    const QString english = substituteArguments(QString::fromUtf8(source), arguments);
    compositions().remember(english, {QByteArray(source), QString(), arguments});
    return english;
}

QString composedText(const QString &pattern, const QStringList &arguments)
{
    const QString english = substituteArguments(pattern, arguments);
    compositions().remember(english, {QByteArray(), pattern, arguments});
    return english;
}

QString ioFailureText(const QString &path, const QString &reason)
{
    return userText(QT_TRANSLATE_NOOP("Messages", "I/O failure, %1 (%2)"), {path, reason});
}

QString translatedText(const QString &english)
{
    return translated(english, 0);
}
