#include "foreignlistener.h"
#include "testmain.h"

#include "platform/loopbacklisteners.h"
#include "platform/socketpeer.h"

#include <QScopeGuard>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket bound to port of "::" (dual-stack), never listening, with SO_REUSEPORT: while it
// is open no other program can bind the port in either family, so the tables name only this
// test's listener. Without it the kernel may hand out for ::1 a port that another program
// listens on at 127.0.0.1 (the families do not collide there), and that program is found. Port
// 0 takes one the kernel chooses; -1 on failure.
int reservePort(quint16 &port)
{
    const int descriptor = socket(AF_INET6, SOCK_STREAM, 0);
    const int on = 1;
    const int off = 0;
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    socklen_t length = sizeof in6;
    if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0 ||
        setsockopt(descriptor, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        bind(descriptor, reinterpret_cast<sockaddr *>(&in6), length) != 0 ||
        getsockname(descriptor, reinterpret_cast<sockaddr *>(&in6), &length) != 0) {
        close(descriptor);
        return -1;
    }
    port = ntohs(in6.sin6_port);
    return descriptor;
}

// A listening socket of this process on address and port (IPv6 ones dual-stack, as a mapped
// address needs), beside the port's reservation; -1 on failure.
int listenOn(const QString &address, quint16 port)
{
    const QByteArray text = address.toLatin1();
    const bool ipv6 = address.contains(':');
    const int descriptor = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    sockaddr_storage storage{};
    socklen_t length = 0;
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    if (ipv6) {
        const int off = 0;
        setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        inet_pton(AF_INET6, text.constData(), &in6->sin6_addr);
        length = sizeof *in6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        inet_pton(AF_INET, text.constData(), &in4->sin_addr);
        length = sizeof *in4;
    }
    if (bind(descriptor, reinterpret_cast<sockaddr *>(&storage), length) != 0 ||
        listen(descriptor, 4) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

class TestLoopbackListeners : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every socket a connection to 127.0.0.1 would reach is found with its owner, whichever
    // family it listens in; one on ::1 alone is never reached that way. Once it has closed,
    // the tables name nobody.
    void findsTheOwnListener_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("reached");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("every IPv4 address") << "0.0.0.0" << true;
        QTest::newRow("every address, dual-stack") << "::" << true;
        QTest::newRow("mapped 127.0.0.1") << "::ffff:127.0.0.1" << true;
        QTest::newRow("mapped 0.0.0.0") << "::ffff:0.0.0.0" << true;
        QTest::newRow("IPv6 loopback only") << "::1" << false;
    }

    void findsTheOwnListener()
    {
        QFETCH(QString, address);
        QFETCH(bool, reached);
        quint16 port = 0;
        const int reservation = reservePort(port);
        QVERIFY2(reservation >= 0, qPrintable(qt_error_string(errno)));
        const auto release = qScopeGuard([reservation] { close(reservation); });
        const int server = listenOn(address, port);
        QVERIFY2(server >= 0, qPrintable(qt_error_string(errno)));
        platform::LoopbackListeners listeners = platform::loopbackListeners(port);
        QVERIFY(listeners.tablesRead);
        QCOMPARE(listeners.userIds,
                 reached ? QList<qint64>{platform::currentUserId()} : QList<qint64>());
        close(server);
        listeners = platform::loopbackListeners(port);
        QVERIFY(listeners.tablesRead);
        QCOMPARE(listeners.userIds, QList<qint64>());
    }

    // Another user's dual-stack listener is told by its owner.
    void findsAnotherUsersListenerOnEveryAddress()
    {
        if (const QString reason = ForeignListener::skipReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        ForeignListener listener;
        QString error;
        QVERIFY2(listener.start("::", 0, error), qPrintable(error));
        const passwd *nobody = getpwnam("nobody");
        QVERIFY(nobody);
        const platform::LoopbackListeners listeners = platform::loopbackListeners(listener.port());
        QVERIFY(listeners.tablesRead);
        QCOMPARE(listeners.userIds, QList<qint64>{qint64(nobody->pw_uid)});
    }
};

ORLUMO_TEST_CLASS(TestLoopbackListeners)
#include "tst_loopbacklisteners.moc"
