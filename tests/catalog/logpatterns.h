// Log lines compared against patterns, for checks whose lines carry a detail that only the
// cryptographic library knows.
#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include "testutil.h"

namespace LogPatterns {

// A pattern that matches exactly these lines.
inline QStringList exact(const QStringList &lines)
{
    QStringList patterns;
    for (const QString &line : lines)
        patterns << QRegularExpression::escape(line);
    return patterns;
}

// A line that begins with prefix and carries some detail after it.
inline QString withDetail(const QString &prefix)
{
    return QRegularExpression::escape(prefix) + ".+";
}

// The log lines from mark on, one for each pattern.
inline bool matchSince(qsizetype mark, const QStringList &patterns)
{
    const QStringList logged = TestUtil::logMessages().mid(mark);
    bool ok = logged.size() == patterns.size();
    for (qsizetype i = 0; ok && i < patterns.size(); ++i) {
        ok = QRegularExpression(QRegularExpression::anchoredPattern(patterns[i]))
                 .match(logged[i])
                 .hasMatch();
    }
    if (!ok)
        qWarning().noquote() << "logged:" << logged << "\nexpected:" << patterns;
    return ok;
}

} // namespace LogPatterns
