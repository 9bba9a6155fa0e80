// A resolver for redirect targets that answers from a table, a little later as a real one
// would, and records which names it was asked for. A name missing from the table gets no
// answer at all, so the resolver's time bound decides.
#pragma once

#include "net/redirectpolicy.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

inline RedirectPolicy::HostResolver
standInResolver(const QHash<QString, QList<QHostAddress>> &names, QStringList &asked, int timeoutMs)
{
    RedirectPolicy::HostResolver resolver;
    resolver.timeoutMs = timeoutMs;
    resolver.lookup = [names, &asked](const QString &host, QObject *context,
                                      const RedirectPolicy::HostResolver::Done &done) {
        asked.append(host);
        if (names.contains(host))
            QTimer::singleShot(10, context,
                               [done, addresses = names.value(host)] { done(addresses); });
    };
    return resolver;
}
