// The redirect rules and the check of the addresses a catalogue names, on their own, for the
// hosts the test servers cannot be: a request that starts on a remote host (or an address a
// remote catalogue names) and goes to the local machine, by address or by a name that
// resolves to it.
#include "net/redirectpolicy.h"
#include "standinresolver.h"
#include "testmain.h"

#include <QHash>
#include <QHostInfo>
#include <QTest>
#include <QTimer>

class RedirectPolicyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void allowsRedirect_data();
    void allowsRedirect();
    void namesAreJudgedByTheirAddresses_data();
    void namesAreJudgedByTheirAddresses();
    void namedAddresses_data();
    void namedAddresses();
    void systemResolverFindsTheLocalMachine();
};

namespace {

using RedirectPolicy::Decision;

// What a decision came to, as the tables write it.
QString outcomeName(Decision decision)
{
    switch (decision) {
    case Decision::Allowed:
        return QStringLiteral("allowed");
    case Decision::Refused:
        return QStringLiteral("refused");
    case Decision::LookupTimedOut:
        return QStringLiteral("timed out");
    }
    // Reached only by a value outside the cases above; no table row expects an empty outcome, so
    // it would fail the comparison.
    return QString();
}

// The result of one decision. done is true only if the callback ran exactly once, so the tests
// check it before they trust the other two fields.
struct Outcome
{
    bool done = false;
    QString outcome;
    QString reason;
};

// Runs one decision (start hands it its callback) and waits for it.
Outcome decide(const RedirectPolicy::HostResolver &resolver,
               const std::function<void(const RedirectPolicy::Decided &)> &start)
{
    Outcome outcome;
    int calls = 0;
    // The callback may run inside start itself or later from the event loop; both work, as the
    // wait below looks at done before it needs any event.
    start([&](Decision decision, const QString &reason) {
        ++calls;
        outcome = {true, outcomeName(decision), reason};
    });
    if (!QTest::qWaitFor([&] { return outcome.done; }, 5000))
        return outcome;
    // Exactly once: a late answer or the time bound must not decide a second time.
    QTest::qWait(resolver.timeoutMs + 50);
    outcome.done = calls == 1;
    return outcome;
}

Outcome decideRedirect(const QString &origin, const QString &target,
                       const RedirectPolicy::HostResolver &resolver, QObject &context)
{
    // The origin is given for both of the first two URLs: each case is a single hop, so the
    // request started where the redirect comes from.
    return decide(resolver, [&](const RedirectPolicy::Decided &decided) {
        RedirectPolicy::decideRedirect(QUrl(origin), QUrl(origin), QUrl(target), resolver, &context,
                                       decided);
    });
}

const QHash<QString, QList<QHostAddress>> &standInNames()
{
    // both.example lists the public address first, so a check that stops at the first address
    // would miss the loopback. gone.example is present with an empty list, which is an answer
    // without addresses; never.example is left out on purpose and stands for a look-up that never
    // answers.
    static const QHash<QString, QList<QHostAddress>> names{
        {"loop.example", {QHostAddress("127.0.0.1")}},
        {"six.example", {QHostAddress("::1")}},
        {"both.example", {QHostAddress("93.184.216.34"), QHostAddress("127.0.0.1")}},
        {"metadata.example", {QHostAddress("169.254.169.254")}},
        {"mapped.example", {QHostAddress("::ffff:127.0.0.1")}},
        {"cdn.example", {QHostAddress("93.184.216.34")}},
        {"gone.example", {}},
    };
    return names;
}

} // namespace

void RedirectPolicyTest::allowsRedirect_data()
{
    // The rows combine two rules. The scheme may not fall from HTTPS to plain HTTP, and a target
    // on the local machine is refused unless the request started there too.
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    const QString remote = QStringLiteral("https://depot.example/p.zip");
    const QString plain = QStringLiteral("http://cdn.example/p.zip");
    QTest::newRow("https to https elsewhere") << remote << "https://cdn.example/p.zip" << true;
    QTest::newRow("https to http") << remote << "http://cdn.example/p.zip" << false;
    QTest::newRow("https to file") << remote << "file:///etc/passwd" << false;
    QTest::newRow("https to the loopback")
        << remote << "https://127.0.0.1:18082/uninstall" << false;
    QTest::newRow("https to another loopback address") << remote << "https://127.1.2.3/" << false;
    QTest::newRow("https to localhost") << remote << "https://localhost/" << false;
    QTest::newRow("https to a name under localhost") << remote << "https://a.localhost/" << false;
    // A final dot marks a fully qualified name and host names ignore case, so this row and the
    // next name the same host as plain localhost.
    QTest::newRow("https to localhost.") << remote << "https://localhost./" << false;
    QTest::newRow("https to LOCALHOST") << remote << "https://LOCALHOST/" << false;
    QTest::newRow("https to the IPv6 loopback") << remote << "https://[::1]/" << false;
    // The IPv4 loopback written as an IPv6 address; it must be recognised in this form as well.
    QTest::newRow("https to a mapped IPv4 loopback")
        << remote << "https://[::ffff:127.0.0.1]/" << false;
    QTest::newRow("https to link-local") << remote << "https://169.254.169.254/" << false;
    QTest::newRow("https to IPv6 link-local") << remote << "https://[fe80::1]/" << false;
    QTest::newRow("https to the unspecified address") << remote << "https://0.0.0.0/" << false;
    // A private network address is another machine, not this one, so it is allowed.
    QTest::newRow("https to a private address") << remote << "https://10.0.0.1/" << true;
    // The origin is on the loopback itself, so the local target is no step inwards; the different
    // port does not matter.
    QTest::newRow("https on the loopback to the loopback")
        << "https://127.0.0.1:18443/p.zip"
        << "https://127.0.0.1:18444/p.zip" << true;
    QTest::newRow("http to https elsewhere") << plain << "https://depot.example/p.zip" << true;
    // Moving up to HTTPS does not lift the rule about the local machine.
    QTest::newRow("http to https on the loopback") << plain << "https://127.0.0.1/p.zip" << false;
    // Port 80 is the default for plain HTTP, so the explicit :80 and the origin without a port are
    // the same place.
    QTest::newRow("http to http on the same host and port")
        << plain << "http://cdn.example:80/other.zip" << true;
    // A plain-HTTP request is an image or a package with its checksum: the bytes are checked
    // wherever they come from.
    QTest::newRow("http to http on another port")
        << plain << "http://cdn.example:8080/p.zip" << true;
    QTest::newRow("http to http on another host") << plain << "http://mirror.example/p.zip" << true;
    QTest::newRow("http to the helper daemon")
        << plain << "http://127.0.0.1:18082/uninstall?p=x" << false;
    QTest::newRow("http to http on localhost") << plain << "http://localhost:18082/" << false;
    QTest::newRow("http to http link-local") << plain << "http://169.254.169.254/" << false;
    QTest::newRow("http to the unspecified IPv6 address") << plain << "http://[::]:18082/" << false;
    QTest::newRow("http on the loopback to http on the loopback")
        << "http://127.0.0.1:8080/icon.png"
        << "http://127.0.0.1:8081/icon.png" << true;
    // Like file above, a scheme other than HTTP and HTTPS is refused whatever host it names.
    QTest::newRow("http to ftp") << plain << "ftp://cdn.example/p.zip" << false;
}

void RedirectPolicyTest::allowsRedirect()
{
    QFETCH(QString, origin);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    QString reason;
    QCOMPARE(RedirectPolicy::allowsRedirect(QUrl(origin), QUrl(origin), QUrl(target), reason),
             allowed);
    // A refusal must give a reason and an approval must leave it empty; reason starts empty, so a
    // refusal that forgot to write one is caught.
    QCOMPARE(reason.isEmpty(), allowed);
}

// A name counts as the addresses it resolves to, as a resolver answers some time later (a name
// missing from the table gets no answer at all).
// A name counts as the addresses it resolves to, as a resolver answers some time later (a name
// missing from the table gets no answer at all).
void RedirectPolicyTest::namesAreJudgedByTheirAddresses_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("target");
    // The names the resolver must have been asked for, in order. An empty list means the decision
    // has to come without a look-up.
    QTest::addColumn<QStringList>("looked");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("reason");
    const QString remote = QStringLiteral("https://depot.example/p.zip");
    const QString toLocal = QStringLiteral(
        "to %1, which resolves to the local machine (%2), from a request that started elsewhere");
    QTest::newRow("a name for 127.0.0.1")
        << remote << "https://loop.example/p.zip" << QStringList{"loop.example"} << "refused"
        << toLocal.arg("loop.example", "127.0.0.1");
    QTest::newRow("a name for ::1")
        << remote << "https://six.example/" << QStringList{"six.example"} << "refused"
        << toLocal.arg("six.example", "::1");
    // One local address among several is enough to refuse, and the reason names that one, not the
    // public address listed before it.
    QTest::newRow("a name for a public and a loopback address")
        << remote << "https://both.example/" << QStringList{"both.example"} << "refused"
        << toLocal.arg("both.example", "127.0.0.1");
    QTest::newRow("a name for a link-local address")
        << remote << "https://metadata.example/" << QStringList{"metadata.example"} << "refused"
        << toLocal.arg("metadata.example", "169.254.169.254");
    // The reason shows the address in the mapped form the resolver gave.
    QTest::newRow("a name for a mapped loopback address")
        << remote << "https://mapped.example/" << QStringList{"mapped.example"} << "refused"
        << toLocal.arg("mapped.example", "::ffff:127.0.0.1");
    QTest::newRow("plain http to https on a name for 127.0.0.1")
        << "http://cdn.example/icon.png"
        << "https://loop.example/icon.png" << QStringList{"loop.example"} << "refused"
        << toLocal.arg("loop.example", "127.0.0.1");
    QTest::newRow("plain http to plain http on a name for 127.0.0.1")
        << "http://cdn.example/icon.png"
        << "http://loop.example:18082/uninstall" << QStringList{"loop.example"} << "refused"
        << toLocal.arg("loop.example", "127.0.0.1");
    QTest::newRow("a name for a public address")
        << remote << "https://cdn.example/p.zip" << QStringList{"cdn.example"} << "allowed"
        << QString();
    QTest::newRow("plain http to a name for a public address")
        << "http://mirror.example/p.zip"
        << "http://cdn.example:8080/p.zip" << QStringList{"cdn.example"} << "allowed" << QString();
    // Without an address nothing points to the local machine, so there is no ground for a refusal.
    QTest::newRow("a name without addresses")
        << remote << "https://gone.example/" << QStringList{"gone.example"} << "allowed"
        << QString();
    // Decided as a failed look-up, which the caller retries, not as a refusal.
    QTest::newRow("a name whose lookup never answers")
        << remote << "https://never.example/" << QStringList{"never.example"} << "timed out"
        << QStringLiteral("the name never.example did not resolve within 200 ms");
    // A request that started on the loopback may go to the local machine anyway, so asking for the
    // name could not change the verdict.
    QTest::newRow("a loopback request to a name for 127.0.0.1")
        << "https://127.0.0.1:18443/p.zip"
        << "https://loop.example/p.zip" << QStringList() << "allowed" << QString();
    QTest::newRow("an address is not looked up")
        << remote << "https://10.0.0.1/p.zip" << QStringList() << "allowed" << QString();
    QTest::newRow("plain http on the same host is not looked up")
        << "http://loop.example/a.png"
        << "http://loop.example/b.png" << QStringList() << "allowed" << QString();
    // loop.example would also be refused for its address. The empty list and the scheme as the
    // reason show that the URL rules come first and save the look-up.
    QTest::newRow("a refused scheme is not looked up")
        << remote << "http://loop.example/p.zip" << QStringList() << "refused"
        << QStringLiteral("from https to http");
}

void RedirectPolicyTest::namesAreJudgedByTheirAddresses()
{
    QFETCH(QString, origin);
    QFETCH(QString, target);
    QFETCH(QStringList, looked);
    QFETCH(QString, outcome);
    QFETCH(QString, reason);
    QStringList asked;
    // asked is filled by the resolver while the decision runs, so it must outlive it. The 200 ms
    // is the bound quoted in the reason of the row that times out; change both together.
    const RedirectPolicy::HostResolver resolver = standInResolver(standInNames(), asked, 200);
    QObject context;
    const Outcome decision = decideRedirect(origin, target, resolver, context);
    // Checked first, because a decision that never came leaves the outcome and the reason empty.
    QVERIFY(decision.done);
    QCOMPARE(decision.outcome, outcome);
    QCOMPARE(decision.reason, reason);
    // Comparing the whole list catches a look-up that should not have happened, and a name asked
    // for twice, as well as a missing one.
    QCOMPARE(asked, looked);
}

// An address the catalogue names, before its first request: the local machine is out of reach
// of a catalogue that came from elsewhere, by address, by a local name or by what a name
// resolves to; a catalogue on the local machine (a test site, a developer's) may name it.
void RedirectPolicyTest::namedAddresses_data()
{
    QTest::addColumn<QString>("referrer");
    QTest::addColumn<QString>("target");
    // False in the rows where the URL itself gives the local machine away; those must be refused
    // without a look-up.
    QTest::addColumn<bool>("urlPasses"); // allowsNamedAddress alone
    QTest::addColumn<QStringList>("looked");
    QTest::addColumn<QString>("outcome");
    const QString site = QStringLiteral("https://depot.example/api/1/downloads");
    QTest::newRow("icon at the helper daemon")
        << site << "http://127.0.0.1:18082/uninstall?productid=x" << false << QStringList()
        << "refused";
    QTest::newRow("package on localhost")
        << site << "https://localhost:8443/p.zip" << false << QStringList() << "refused";
    QTest::newRow("banner at the IPv6 loopback")
        << site << "https://[::1]/b.png" << false << QStringList() << "refused";
    QTest::newRow("link-local") << site << "http://169.254.169.254/latest/" << false
                                << QStringList() << "refused";
    QTest::newRow("unspecified") << site << "http://0.0.0.0:18082/" << false << QStringList()
                                 << "refused";
    QTest::newRow("a name for 127.0.0.1")
        << site << "https://loop.example/p.zip" << true << QStringList{"loop.example"} << "refused";
    QTest::newRow("a name for a public address")
        << site << "https://cdn.example/p.zip" << true << QStringList{"cdn.example"} << "allowed";
    QTest::newRow("a name whose lookup never answers")
        << site << "https://never.example/p.zip" << true << QStringList{"never.example"}
        << "timed out";
    // The catalogue came over HTTPS and names a plain HTTP address, and that is allowed: the step
    // down that a redirect may not take is no bar here.
    QTest::newRow("a public address")
        << site << "http://93.184.216.34/p.zip" << true << QStringList() << "allowed";
    // As with redirects, another port on the same loopback is allowed when the catalogue itself
    // came from there.
    QTest::newRow("catalogue on the loopback")
        << "https://127.0.0.1:8443/api/1/downloads"
        << "http://127.0.0.1:18082/icon.png" << true << QStringList() << "allowed";
    // An empty referrer sets no limit, so even a loopback address passes.
    QTest::newRow("no referrer") << QString() << "http://127.0.0.1:18082/icon.png" << true
                                 << QStringList() << "allowed";
}

void RedirectPolicyTest::namedAddresses()
{
    QFETCH(QString, referrer);
    QFETCH(QString, target);
    QFETCH(bool, urlPasses);
    QFETCH(QStringList, looked);
    QFETCH(QString, outcome);
    QString reason;
    // The check on the URL alone runs first, without a resolver; the full decision for the same
    // pair follows below and may be stricter, but never the other way round in this table.
    QCOMPARE(RedirectPolicy::allowsNamedAddress(QUrl(referrer), QUrl(target), reason), urlPasses);
    QCOMPARE(reason.isEmpty(), urlPasses);
    QStringList asked;
    const RedirectPolicy::HostResolver resolver = standInResolver(standInNames(), asked, 200);
    QObject context;
    const Outcome decision = decide(resolver, [&](const RedirectPolicy::Decided &decided) {
        RedirectPolicy::decideNamedAddress(QUrl(referrer), QUrl(target), resolver, &context,
                                           decided);
    });
    QVERIFY(decision.done);
    QCOMPARE(decision.outcome, outcome);
    // A time-out has to give a reason too, not only a refusal.
    QCOMPARE(decision.reason.isEmpty(), outcome == "allowed");
    QCOMPARE(asked, looked);
}

// The system resolver through QHostInfo: this machine's own name resolves to it on most hosts,
// like a public name whose DNS answer is the loopback.
void RedirectPolicyTest::systemResolverFindsTheLocalMachine()
{
    const QString name = QHostInfo::localHostName();
    // This fromName blocks until the system has answered, which is acceptable here because it only
    // finds out whether the test can run.
    const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
    const auto isLoopback = [](const QHostAddress &address) { return address.isLoopback(); };
    // none_of is also true for an empty list, so a name that does not resolve at all skips the
    // test just like one with only outside addresses.
    if (name.isEmpty() || std::none_of(addresses.begin(), addresses.end(), isLoopback))
        QSKIP("this machine's name does not resolve to a loopback address");
    RedirectPolicy::HostResolver system;
    system.timeoutMs = 3000;
    QObject context;
    const Outcome decision = decideRedirect("https://depot.example/p.zip",
                                            "https://" + name + "/p.zip", system, context);
    QVERIFY(decision.done);
    QVERIFY2(decision.outcome == "refused", qPrintable(decision.reason));
    // Only the start of the reason is compared, since the address in the brackets depends on the
    // machine.
    QVERIFY2(decision.reason.startsWith(
                 QStringLiteral("to %1, which resolves to the local machine").arg(name)),
             qPrintable(decision.reason));
}

ORLUMO_TEST_CLASS(RedirectPolicyTest)

#include "tst_redirectpolicy.moc"
