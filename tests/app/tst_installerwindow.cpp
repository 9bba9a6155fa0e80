/*
 * Checks the installer window by itself: its fixed layout and title bar, what a screen reader is
 * told, the lines it logs at start, the silent option, the end of its worker thread and the moment
 * of its single catalogue request. The tests look up child widgets by object name, so those names
 * are part of what the window must keep. They share the global productsManager, which is set while
 * a window exists and null after its destruction; each test therefore has at most one window
 * alive. Only the request test needs a server, which it holds open without an answer.
 */
#include "app/installerwindow.h"

#include "catalog/productsmanager.h"
#include "support/installlog.h"

#include "messageboxanswerer.h"
#include "servers/testhttpserver.h"
#include "testmain.h"
#include "testutil.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <chrono>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // The counter is a child of the widget it watches, so it is created with new and deleted along
    // with that widget.
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter sees the event before the widget does, so a request sent from within the first
        // paint already finds a count of 1.
        if (event->type() == QEvent::Paint)
            ++count;
        // The base class returns false, which lets the event go on to the widget; returning true
        // here would stop it from painting.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class InstallerWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layoutAsBuilt();
    void titleBarKeepsOnlyClose();
    void screenReadersHearTheWidgets_data();
    void screenReadersHearTheWidgets();
    void statusLineIsReadAsItsText();
    void errorBoxButtonIsNamed();
    void logsSystemBundleAndArguments();
    void silentOption_data();
    void silentOption();
    void destructionStopsTheWorker();
    void catalogueIsRequestedOnceAfterTheFirstPaint_data();
    void catalogueIsRequestedOnceAfterTheFirstPaint();
};

void InstallerWindowTest::initTestCase()
{
    // Sets up the log that logsSystemBundleAndArguments reads back.
    initLogFile("Orlumo Depot Installer", "install_log.txt");
}

void InstallerWindowTest::layoutAsBuilt()
{
    InstallerWindow window;
    QCOMPARE(window.objectName(), QString("InstallerWindow"));
    QCOMPARE(window.size(), QSize(564, 148));
    // Minimum and maximum equal the size, so the user cannot resize the window and the fixed child
    // positions below always fit.
    QCOMPARE(window.minimumSize(), QSize(564, 148));
    QCOMPARE(window.maximumSize(), QSize(564, 148));
    QCOMPARE(window.windowTitle(), QString("Downloading installer..."));
    // Only the opening of the style sheet is pinned; the loop below then looks for single rules in
    // the rest.
    QVERIFY(window.styleSheet().startsWith("QWidget {\n    background: #111317;"));
    for (const char *name : {"LOAD", "NO", "CANCEL", "CLOSE"})
        QVERIFY2(window.styleSheet().contains(QString("QPushButton#%1:hover {").arg(name)), name);

    QCOMPARE(window.centralWidget()->objectName(), QString("centralwidget"));
    auto *cancel = window.findChild<QPushButton *>("buttonCancel");
    auto *logo = window.findChild<QLabel *>("logo");
    auto *progress = window.findChild<QProgressBar *>("progressBar");
    auto *status = window.findChild<QLabel *>("labelStatus");
    // findChild returns null when the name or the type does not match, so this must come before
    // the pointers are used.
    QVERIFY(cancel && logo && progress && status);
    QCOMPARE(cancel->geometry(), QRect(411, 90, 121, 32));
    QCOMPARE(cancel->text(), QString("CANCEL"));
    QCOMPARE(logo->geometry(), QRect(30, 30, 72, 72));
    QCOMPARE(logo->styleSheet(), QString("border-image: url(:/main/logo.png);"));
    QVERIFY(logo->text().isEmpty());
    QCOMPARE(progress->geometry(), QRect(140, 55, 391, 10));
    // The bar counts in thousandths and starts at 30, the floor that the progress tests also
    // expect.
    QCOMPARE(progress->maximum(), 1000);
    QCOMPARE(progress->value(), 30);
    QVERIFY(!progress->isTextVisible());
    QCOMPARE(status->geometry(), QRect(140, 35, 391, 16));
    QCOMPARE(status->text(), QString("Downloading..."));
    QCOMPARE(status->styleSheet(),
             QString("color: #cfcfcf;\nfont-family: \"Montserrat\";\nfont-size: 13px;"));

    // The logo and its double-resolution companion are compiled in.
    QCOMPARE(QImage(":/main/logo.png").size(), QSize(72, 72));
    // A missing resource would load as an empty image of size 0 by 0, so comparing sizes also
    // proves that the file is there. Qt picks the @2x name for double-resolution screens, hence 2
    // * 72 = 144.
    QCOMPARE(QImage(":/main/logo@2x.png").size(), QSize(144, 144));
}

void InstallerWindowTest::titleBarKeepsOnlyClose()
{
    InstallerWindow window;
    const Qt::WindowFlags flags = window.windowFlags();
    // The window type is a value within the masked bits and not a flag of its own. Testing for the
    // Dialog flag would also accept Qt::Tool, whose bits include those of Qt::Dialog.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
}

void InstallerWindowTest::screenReadersHearTheWidgets_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("logo") << "logo" << QAccessible::Graphic << "Orlumo Depot"
                          << "The Orlumo Depot logo";
    QTest::newRow("labelStatus") << "labelStatus" << QAccessible::StaticText << "Downloading..."
                                 << "What the installer is doing";
    QTest::newRow("progressBar") << "progressBar" << QAccessible::ProgressBar << "Download progress"
                                 << "Starting the download";
    // The spoken name is "Cancel" although the button's text is "CANCEL", so the name has to be
    // set apart from the text.
    QTest::newRow("buttonCancel") << "buttonCancel" << QAccessible::Button << "Cancel"
                                  << "Stops the download and closes the installer";
}

// What VoiceOver reads comes from these interfaces.
void InstallerWindowTest::screenReadersHearTheWidgets()
{
    QFETCH(QString, objectName);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);

    InstallerWindow window;
    window.show();
    auto *widget = window.findChild<QWidget *>(objectName);
    QVERIFY(widget);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(spoken && spoken->isValid());
    QCOMPARE(spoken->role(), role);
    QCOMPARE(spoken->text(QAccessible::Name), name);
    QCOMPARE(spoken->text(QAccessible::Description), description);
    // Reachable from the window, as a reader walks it.
    QAccessibleInterface *central = QAccessible::queryAccessibleInterface(window.centralWidget());
    // indexOfChild gives -1 for anything but a direct child, so the widget must sit directly below
    // the central widget in the accessibility tree.
    QVERIFY(central && central->indexOfChild(spoken) >= 0);
}

void InstallerWindowTest::statusLineIsReadAsItsText()
{
    InstallerWindow window;
    auto *status = window.findChild<QLabel *>("labelStatus");
    // The name has to follow the text: one fixed at construction would still say "Downloading..."
    // after this change.
    status->setText("Installing...");
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
             QString("Installing..."));
}

void InstallerWindowTest::errorBoxButtonIsNamed()
{
    InstallerWindow window;
    window.show();
    MessageBoxAnswerer answerer;
    answerer.click(QMessageBox::Close);
    answerer.click(QMessageBox::Close);
    // The result is checked right after this call without a wait, so the box has to come up within
    // it. That is why both clicks are queued beforehand.
    QVERIFY(QMetaObject::invokeMethod(&window, "on_productErrorOccurred",
                                      Q_ARG(QString, "No internet connection."),
                                      Q_ARG(bool, true)));
    // The catalogue worker's own error (no server here) may put up a second box of the same kind.
    QVERIFY(!answerer.shown.isEmpty());
    // as_const keeps the loop from detaching the Qt container, which a range-for over a non-const
    // list may do.
    for (const MessageBoxAnswerer::Shown &box : std::as_const(answerer.shown))
        QCOMPARE(box.spoken, QStringList{"Close: Closes this message and the installer"});
}

void InstallerWindowTest::logsSystemBundleAndArguments()
{
    // Earlier tests in this process have logged too; without the removal lines[0] would not be
    // this window's first line.
    QFile::remove(TestUtil::installLogPath());
    {
        // Constructing the window is enough to write these lines; it is never shown.
        InstallerWindow window;
    }
    const QStringList lines = TestUtil::logMessages();
    QVERIFY(lines.size() >= 3);
    QVERIFY2(lines[0].startsWith("macOS "), qPrintable(lines[0]));
    QCOMPARE(lines[1], QCoreApplication::applicationFilePath());
    QStringList logged;
    for (const QString &line : lines)
        if (line.startsWith("argument: "))
            logged << line;
    // Built from this process's own arguments, so the test holds however it is started. The two
    // spaces and the quotes match what QDebug prints for a text ending in a space followed by a
    // QString.
    QStringList expected;
    for (const QString &argument : QCoreApplication::arguments())
        expected << "argument:  \"" + argument + "\"";
    QCOMPARE(logged, expected);
}

void InstallerWindowTest::silentOption_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("silent");
    // Case does not matter, but the rest must match exactly: one dash, with no value and no
    // further letters.
    QTest::newRow("-silent") << "-silent" << true;
    QTest::newRow("-SILENT") << "-SILENT" << true;
    QTest::newRow("-SiLeNt") << "-SiLeNt" << true;
    QTest::newRow("--silent") << "--silent" << false;
    QTest::newRow("-silent=1") << "-silent=1" << false;
    QTest::newRow("-silently") << "-silently" << false;
    QTest::newRow("silent") << "silent" << false;
}

void InstallerWindowTest::silentOption()
{
    QFETCH(QString, argument);
    QFETCH(bool, silent);
    QCOMPARE(InstallerWindow::isSilentOption(argument), silent);
}

void InstallerWindowTest::destructionStopsTheWorker()
{
    // A QPointer turns null when its object is deleted, so the end of the manager can be seen
    // without touching freed memory.
    QPointer<ProductsManager> manager;
    {
        InstallerWindow window;
        // Copied while the window lives, as the global is null afterwards.
        manager = productsManager;
        QVERIFY(manager);
        QVERIFY(manager->thread() != QThread::currentThread());
    }
    // The global must be null as soon as the destructor returns, while the object itself may take
    // a little longer and is waited for.
    QCOMPARE(productsManager, nullptr);
    // The manager goes with its thread's finished signal, by deferred deletion.
    QTRY_VERIFY(manager.isNull());
}

void InstallerWindowTest::catalogueIsRequestedOnceAfterTheFirstPaint_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown window") << true;
    QTest::newRow("window never shown") << false;
}

// The request waits for the window's first paint, so that its set-up on the worker thread does
// not delay the window; a window that is not painted asks after the fallback wait. Either way
// it asks once.
void InstallerWindowTest::catalogueIsRequestedOnceAfterTheFirstPaint()
{
    QFETCH(bool, shown);
    const QByteArray cataloguePath = "/api/1/downloads";
    TestHttpServer server(TestHttpServer::Scheme::Https);
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    // Held open, so that no answer (and no error box) comes back.
    server.queueAnswer(cataloguePath, TestHttpServer::Answer::stallingAfter(0));
    SystemEnvironment environment;
    environment.websiteHost = QStringLiteral("127.0.0.1:%1").arg(server.port());

    QElapsedTimer clock;
    // Started before the window is built, so that the time measured covers the whole of the
    // fallback wait.
    clock.start();
    InstallerWindow window(environment);
    // A shown window must not be able to ask by the fallback before its paint.
    if (shown)
        window.setCatalogueRequestFallback(std::chrono::minutes(1));
    // Installed before the window is shown, so that the first paint is counted.
    const PaintCounter *paints = new PaintCounter(&window);
    int paintsAtRequest = -1;
    qint64 elapsedAtRequest = -1;
    // The window and the test share a thread, so this runs inside the emit and keeps the values of
    // that moment. Read after the wait below, the paint count could include later paints.
    connect(&window, &InstallerWindow::requestProductsUpdate, this, [&] {
        paintsAtRequest = paints->count;
        elapsedAtRequest = clock.elapsed();
    });
    QSignalSpy requests(&window, &InstallerWindow::requestProductsUpdate);

    // 30 ms is well below the 90 ms that the row without a shown window demands, so neither row
    // may have asked yet.
    QTest::qWait(30);
    QCOMPARE(requests.count(), 0);
    QCOMPARE(server.requestCount(cataloguePath), 0);
    if (shown)
        window.show();
    // QTRY_COMPARE gives up after 5 seconds by default, long before the one-minute fallback of the
    // shown row, so there only the paint can make this pass.
    QTRY_COMPARE(requests.count(), 1);
    if (shown) {
        QVERIFY(paintsAtRequest >= 1);
    } else {
        QCOMPARE(paintsAtRequest, 0);
        QVERIFY2(elapsedAtRequest >= 90, qPrintable(QString::number(elapsedAtRequest)));
    }
    // The signal is only the window's side; the worker thread sends the request some time later,
    // so the server's count needs a wait of its own.
    QTRY_COMPARE(server.requestCount(cataloguePath), 1);
    // Later paints and the fallback's time ask no more.
    window.update();
    QTest::qWait(200);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(server.requestCount(cataloguePath), 1);
}

ORLUMO_TEST_CLASS(InstallerWindowTest)

#include "tst_installerwindow.moc"
