#include "support/usertext.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>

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

// Arguments nest (a reason inside an error), but never deeper than a text is built.
QString translated(const QString &english, int depth)
{
    Composition composition;
    if (depth > 8 || !compositions().find(english, composition))
        return english;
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

QString translatedText(const QString &english)
{
    return translated(english, 0);
}
