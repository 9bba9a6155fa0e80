// The guarded request on its own, as the helper daemon client uses it: the redirect chain is
// kept by the guard, so each hop is judged from where the reply is, not from where it started;
// an answer past its cap is aborted and says so.
#include "net/guardedrequest.h"
#include "servers/testhttpserver.h"
#include "testmain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

class GuardedRequestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redirectChain_data();
    void redirectChain();
    void answerPastTheCap();
};

void GuardedRequestTest::redirectChain_data()
{
    QTest::addColumn<bool>("throughHttps"); // the middle hop is HTTPS
    QTest::addColumn<bool>("follows");
    // Plain HTTP, then another port: a request that started on the local machine may stay.
    QTest::newRow("plain http to plain http elsewhere") << false << true;
    // The last hop comes from HTTPS: HTTPS to plain HTTP is refused, although the request
    // started on plain HTTP.
    QTest::newRow("plain http, https, plain http") << true << false;
}

void GuardedRequestTest::redirectChain()
{
    QFETCH(bool, throughHttps);
    QFETCH(bool, follows);
    TestHttpServer start;
    TestHttpServer middle(throughHttps ? TestHttpServer::Scheme::Https
                                       : TestHttpServer::Scheme::Http);
    TestHttpServer end;
    QString error;
    for (TestHttpServer *server : {&start, &middle, &end})
        QVERIFY2(server->start(error), qPrintable(error));
    end.setResource("/c", TestHttpServer::Resource::of("the answer"));
    middle.queueAnswer("/b", TestHttpServer::Answer::redirecting(302, end.url("/c").toUtf8()));
    start.queueAnswer("/a", TestHttpServer::Answer::redirecting(302, middle.url("/b").toUtf8()));

    QNetworkAccessManager manager;
    QObject context;
    const QUrl url(start.url("/a"));
    QNetworkReply *reply = manager.get(GuardedRequest::make(url, 5000));
    GuardedRequest::judgeRedirects(reply, url, RedirectPolicy::HostResolver(), &context, {});
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    // Qt may send a request again on a new connection after the test server closed the last
    // one: whether a hop was taken is what counts.
    QVERIFY(middle.requestCount("/b") > 0);
    QCOMPARE(end.requestCount("/c") > 0, follows);
    if (!follows)
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    delete reply;
}

void GuardedRequestTest::answerPastTheCap()
{
    TestHttpServer server;
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    server.setResource("/small", TestHttpServer::Resource::of(QByteArray(100, 'a')));
    server.setResource("/large", TestHttpServer::Resource::of(QByteArray(5000, 'a')));
    QNetworkAccessManager manager;
    for (const char *path : {"/small", "/large"}) {
        QNetworkReply *reply = manager.get(GuardedRequest::make(QUrl(server.url(path)), 5000));
        GuardedRequest::capAnswer(reply, 4096);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        const bool large = qstrcmp(path, "/large") == 0;
        QCOMPARE(GuardedRequest::answerTooLong(reply), large);
        QCOMPARE(reply->error() == QNetworkReply::NoError, !large);
        delete reply;
    }
}

ORLUMO_TEST_CLASS(GuardedRequestTest)

#include "tst_guardedrequest.moc"
