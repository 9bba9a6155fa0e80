// The guarded request on its own, as the helper daemon client uses it: the redirect chain is
// kept by the guard, so each hop is judged from where the reply is, not from where it started;
// an answer past its cap is aborted and says so; every way a request ends is read as one
// outcome.
#include "net/guardedrequest.h"
#include "servers/testhttpserver.h"
#include "testmain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// Runs GuardedRequest against local test servers with a real QNetworkAccessManager. The tests
// share one order: start the servers, queue their answers, send a request built by
// GuardedRequest::make, attach the guard or the cap to the reply, then wait for finished and look
// at the reply. Attaching after get() is in time because the answer is delivered through the event
// loop, which first runs in the wait. The declaration below lets Outcome be a column of a test
// data table.
Q_DECLARE_METATYPE(GuardedRequest::Outcome)

class GuardedRequestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redirectChain_data();
    void redirectChain();
    void answerPastTheCap();
    void classify_data();
    void classify();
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
    // Only the middle server changes scheme between the rows, so the first redirect is either HTTP
    // to HTTP or HTTP to HTTPS, and the last is the one whose verdict differs.
    TestHttpServer middle(throughHttps ? TestHttpServer::Scheme::Https
                                       : TestHttpServer::Scheme::Http);
    TestHttpServer end;
    QString error;
    // Started before the answers are queued, because each redirect carries the URL of the next
    // server.
    for (TestHttpServer *server : {&start, &middle, &end})
        QVERIFY2(server->start(error), qPrintable(error));
    // The chain is built from its end backwards: /b needs the URL of /c, and /a needs the URL of
    // /b.
    end.setResource("/c", TestHttpServer::Resource::of("the answer"));
    middle.queueAnswer("/b", TestHttpServer::Answer::redirecting(302, end.url("/c").toUtf8()));
    start.queueAnswer("/a", TestHttpServer::Answer::redirecting(302, middle.url("/b").toUtf8()));

    QNetworkAccessManager manager;
    QObject context;
    const QUrl url(start.url("/a"));
    QNetworkReply *reply = manager.get(GuardedRequest::make(url, 5000));
    // The guard gets the URL the request was sent to as its starting point, and context has to
    // outlive the wait below.
    GuardedRequest::judgeRedirects(reply, url, RedirectPolicy::HostResolver(), &context, {});
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // 10 s is longer than the 5000 ms given to make, so a stalled transfer ends as a failed reply
    // before the wait itself gives up.
    QVERIFY(finished.wait(10000));
    // Qt may send a request again on a new connection after the test server closed the last
    // one: whether a hop was taken is what counts.
    QVERIFY(middle.requestCount("/b") > 0);
    // A refused hop must never reach the last server, so its request count shows more than the
    // reply's error alone could.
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
    // The two sizes lie on either side of the 4096-byte cap set below: 100 bytes pass, 5000 do
    // not.
    server.setResource("/small", TestHttpServer::Resource::of(QByteArray(100, 'a')));
    server.setResource("/large", TestHttpServer::Resource::of(QByteArray(5000, 'a')));
    QNetworkAccessManager manager;
    for (const char *path : {"/small", "/large"}) {
        QNetworkReply *reply = manager.get(GuardedRequest::make(QUrl(server.url(path)), 5000));
        // Set before the event loop runs, so no byte of the body can arrive uncounted.
        GuardedRequest::capAnswer(reply, 4096);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        // path is a plain character pointer, so == would compare addresses and not the text.
        const bool large = qstrcmp(path, "/large") == 0;
        // The mark and the error are checked together: the abort alone leaves an error that other
        // endings share, and the mark tells why it happened.
        QCOMPARE(GuardedRequest::answerTooLong(reply), large);
        QCOMPARE(reply->error() == QNetworkReply::NoError, !large);
        delete reply;
    }
}

void GuardedRequestTest::classify_data()
{
    // shape tells classify() which ending to stage; the other three columns are the expected parts
    // of the Classification. Four rows share OperationCanceledError and yet have three different
    // outcomes, so the Qt error code alone cannot decide the outcome.
    QTest::addColumn<QString>("shape");
    QTest::addColumn<GuardedRequest::Outcome>("outcome");
    QTest::addColumn<QNetworkReply::NetworkError>("code");
    QTest::addColumn<int>("status");
    using O = GuardedRequest::Outcome;
    using E = QNetworkReply;
    QTest::newRow("answered") << "status 200" << O::Answered << E::NoError << 200;
    QTest::newRow("not found") << "status 404" << O::HttpError << E::ContentNotFoundError << 404;
    QTest::newRow("forbidden") << "status 403" << O::HttpError << E::ContentAccessDenied << 403;
    QTest::newRow("server error") << "status 500" << O::HttpError << E::InternalServerError << 500;
    QTest::newRow("unavailable") << "status 503" << O::HttpError << E::ServiceUnavailableError
                                 << 503;
    // The status stays 200 here because the header arrived before the body grew past the cap. In
    // the same way a refused redirect keeps its 302, while a closed port gives no HTTP answer and
    // so 0.
    QTest::newRow("past the cap") << "cap" << O::AnswerTooLarge << E::OperationCanceledError << 200;
    QTest::newRow("past the caller's cap")
        << "caller's cap" << O::AnswerTooLarge << E::OperationCanceledError << 200;
    QTest::newRow("redirect from HTTPS to plain HTTP")
        << "refused redirect" << O::RedirectRefused << E::OperationCanceledError << 302;
    QTest::newRow("nobody listening")
        << "closed port" << O::TransportFailed << E::ConnectionRefusedError << 0;
    QTest::newRow("stalled past the transfer time-out")
        << "stall" << O::Aborted << E::OperationCanceledError << 200;
}

void GuardedRequestTest::classify()
{
    QFETCH(QString, shape);
    QFETCH(GuardedRequest::Outcome, outcome);
    QFETCH(QNetworkReply::NetworkError, code);
    QFETCH(int, status);
    TestHttpServer server;
    TestHttpServer https(TestHttpServer::Scheme::Https);
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    QVERIFY2(https.start(error), qPrintable(error));
    // The default answer, larger than the 4096-byte cap; a queued answer below takes its place for
    // the rows that need another ending.
    server.setResource("/r", TestHttpServer::Resource::of(QByteArray(5000, 'a')));
    QUrl url(server.url("/r"));
    // mid(7) drops "status " with its blank, so "status 404" gives 404.
    if (shape.startsWith("status "))
        server.queueAnswer("/r", TestHttpServer::Answer::withStatus(shape.mid(7).toInt()));
    if (shape == "stall")
        server.queueAnswer("/r", TestHttpServer::Answer::stallingAfter(10));
    if (shape == "refused redirect") {
        url = QUrl(https.url("/a"));
        https.queueAnswer("/a",
                          TestHttpServer::Answer::redirecting(302, server.url("/r").toUtf8()));
    }
    if (shape == "closed port") {
        // Listening without a port lets the system pick a free one. The listener is destroyed at
        // the end of this block, so the URL then names a port where the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/r").arg(closed.serverPort()));
    }
    QNetworkAccessManager manager;
    QObject context;
    // 500 ms keeps the stalled row short: its transfer time-out ends the reply long before the 10
    // s wait does.
    QNetworkReply *reply = manager.get(GuardedRequest::make(url, 500));
    GuardedRequest::judgeRedirects(reply, url, RedirectPolicy::HostResolver(), &context, {});
    if (shape == "cap")
        GuardedRequest::capAnswer(reply, 4096);
    if (shape == "caller's cap")
        connect(reply, &QNetworkReply::readyRead, reply, [reply] {
            // Marked before abort(), because abort() finishes the reply and whoever reacts to that
            // must already find the reason.
            GuardedRequest::markAnswerTooLong(reply);
            reply->abort();
        });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    // Read only after finished, when the error, the status and the marks no longer change.
    const GuardedRequest::Classification result = GuardedRequest::classify(*reply);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.code, code);
    QCOMPARE(result.httpStatus, status);
    delete reply;
}

ORLUMO_TEST_CLASS(GuardedRequestTest)

#include "tst_guardedrequest.moc"
