// The window and its boxes as a screen-reader user meets them, heard on the AT-SPI bus: status
// changes announced once each, box texts not announced again (boxes are alerts), focus on the
// default button of a box, the support link reached by Tab and opened with Return, and focus
// back on CANCEL once a box has closed. Runs on the xcb platform with a private session bus:
// the offscreen platform has no AT-SPI bridge.
#include "app/installerwindow.h"
#include "app/installerwindowform.h"
#include "app/statusline.h"
#include "app/styledmessagebox.h"
#include "atspilistener.h"
#include "support/installlog.h"
#include "support/supportlink.h"
#include "support/usertext.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

QString pathOf(QObject *object)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? QStringLiteral("/org/a11y/atspi/accessible/") +
                            QString::number(QAccessible::uniqueId(accessible))
                      : QString();
}

// Receives the links the launcher opens, in place of a browser.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

struct Window
{
    QMainWindow window;
    InstallerWindowForm form;
    Window()
    {
        form.setupForm(&window);
        window.show();
        window.activateWindow();
    }
};

} // namespace

class AccessibilityBusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "runs on xcb: the offscreen platform has no AT-SPI bridge");
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        QString error;
        QVERIFY2(listener.start(error), qPrintable(error));
        // Qt's bridge comes up once it has the bus, and learns of the listener's registration
        // from the registry's signal.
        QTRY_VERIFY(QAccessible::isActive());
        QTest::qWait(500);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void init()
    {
        listener.events.clear();
        links.opened.clear();
    }

    void statusChangesAreAnnouncedOnce()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        const QString label = pathOf(w.form.labelStatus);
        setStatusText(&w.window, QStringLiteral("Waiting for Orlumo Depot to quit..."));
        setStatusText(&w.window, QStringLiteral("Installing..."));
        // The flow sets "Installing..." again after the quit request: no second announcement.
        setStatusText(&w.window, QStringLiteral("Installing..."));
        QTRY_COMPARE(announcements().size(), 2);
        QTest::qWait(200);
        QCOMPARE(announcements(),
                 (QStringList{"Waiting for Orlumo Depot to quit...", "Installing..."}));
        for (const AtSpiEvent &event : listener.events) {
            if (event.member == QLatin1String("Announcement"))
                QCOMPARE(event.path, label);
        }
    }

    void windowKeyboardPath()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // CANCEL is the window's one control: it has focus, and Tab stays on it.
        QTRY_COMPARE(QApplication::focusWidget(), w.form.buttonCancel);
        QVERIFY(sawFocus(pathOf(w.form.buttonCancel)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settleKeys();
        QCOMPARE(QApplication::focusWidget(), w.form.buttonCancel);
        bool clicked = false;
        connect(w.form.buttonCancel, &QPushButton::clicked, this, [&clicked] { clicked = true; });
        QTest::keyClick(w.form.buttonCancel, Qt::Key_Space);
        QTRY_VERIFY(clicked);
    }

    // A reader hears the bar as a share done (its look stays a bare bar) and, in its
    // description, how much that is in words, as the flow sets them during the download and
    // for the installation. Qt's bridge tells of a change and the reader reads the property.
    void progressIsHeardInWords()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QProgressBar *bar = w.form.progressBar;
        const QString path = pathOf(bar);
        const auto read = [&](const char *interface, const char *name) {
            return listener.property(path, interface, name);
        };
        listener.events.clear();

        bar->setValue(InstallerWindow::progressValue(12'000'000, 50'000'000));
        InstallerWindowForm::setProgressWords(
            bar, InstallerWindow::progressWords(12'000'000, 50'000'000));
        QTRY_COMPARE(changes(path, QStringLiteral("accessible-description")), 1);
        QTRY_VERIFY(changes(path, QStringLiteral("accessible-value")) >= 1);
        QCOMPARE(read("org.a11y.atspi.Accessible", "Description").toString(),
                 QStringLiteral("12.0 MB of 50.0 MB downloaded"));
        QCOMPARE(read("org.a11y.atspi.Accessible", "Name").toString(),
                 QStringLiteral("Download progress"));
        QCOMPARE(read("org.a11y.atspi.Value", "CurrentValue").toDouble(), 24.0);
        QCOMPARE(read("org.a11y.atspi.Value", "MinimumValue").toDouble(), 0.0);
        QCOMPARE(read("org.a11y.atspi.Value", "MaximumValue").toDouble(), 100.0);
        QVERIFY(!bar->isTextVisible());

        // The same words again (progress comes many times a second) are not told again.
        InstallerWindowForm::setProgressWords(
            bar, InstallerWindow::progressWords(12'000'000, 50'000'000));
        InstallerWindowForm::setProgressWords(bar, QStringLiteral("Installing"));
        QTRY_COMPARE(changes(path, QStringLiteral("accessible-description")), 2);
        QCOMPARE(read("org.a11y.atspi.Accessible", "Description").toString(),
                 QStringLiteral("Installing"));
        QTest::qWait(200);
        QCOMPARE(changes(path, QStringLiteral("accessible-description")), 2);
    }

    // Each kind of box the flow shows: its default button has focus, its text is not announced
    // (the box is an alert), Tab walks its controls, and focus is back on CANCEL afterwards.
    void boxKeyboardPath_data()
    {
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("twoButtons");
        QTest::addColumn<bool>("hasLink");

        QTest::newRow("error with the support link")
            << QMessageBox::Critical << unexpectedServerResponseText() << false << true;
        QTest::newRow("error without a link")
            << QMessageBox::Critical << QStringLiteral("No internet connection.") << false << false;
        QTest::newRow("question") << QMessageBox::Warning
                                  << QStringLiteral("This version of Orlumo Depot (v2.1.0) is "
                                                    "installed already.")
                                  << true << false;
        QTest::newRow("information")
            << QMessageBox::Information << QStringLiteral("Orlumo Depot was not updated.") << false
            << false;
    }

    void boxKeyboardPath()
    {
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(QString, text);
        QFETCH(bool, twoButtons);
        QFETCH(bool, hasLink);

        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        listener.events.clear();

        QStringList seen;
        bool linkOpenedInBox = false;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!QTest::qWaitForWindowActive(box))
                seen << QStringLiteral("box never active");
            QTest::qWait(100);
            QWidget *focus = QApplication::focusWidget();
            seen << QStringLiteral("focus ") + (focus ? focus->objectName() : QString());
            seen << QStringLiteral("focus heard ") +
                        (sawFocus(pathOf(focus)) ? QStringLiteral("yes") : QStringLiteral("no"));
            QTest::keyClick(focus ? focus : box, Qt::Key_Tab);
            settleKeys();
            focus = QApplication::focusWidget();
            seen << QStringLiteral("after Tab ") + (focus ? focus->objectName() : QString());
            if (hasLink) {
                QTest::keyClick(focus ? focus : box, Qt::Key_Return);
                const bool opened =
                    QTest::qWaitFor([this] { return !links.opened.isEmpty(); }, 2000);
                settleKeys();
                linkOpenedInBox = opened && box->isVisible();
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        const MessageBoxButton yes{QMessageBox::Yes, QStringLiteral("YES"), QStringLiteral("NO")};
        const MessageBoxButton no{QMessageBox::No, QStringLiteral("NO"), QStringLiteral("LOAD")};
        if (twoButtons)
            StyledMessageBox::showWarning(&w.window, QString::fromLatin1(dialogTitle), text, yes,
                                          no, {}, QMessageBox::No);
        else if (icon == QMessageBox::Information)
            StyledMessageBox::showInformation(&w.window, QString::fromLatin1(dialogTitle), text,
                                              closingButton());
        else
            StyledMessageBox::showCritical(&w.window, QString::fromLatin1(dialogTitle), text,
                                           closingButton());

        const QString defaultName = twoButtons ? QStringLiteral("LOAD") : QStringLiteral("CLOSE");
        QCOMPARE(seen.value(0), QStringLiteral("focus ") + defaultName);
        QCOMPARE(seen.value(1), QStringLiteral("focus heard yes"));
        if (hasLink) {
            // Tab leaves CLOSE for the text's link; Return opens it and the box stays.
            QCOMPARE(seen.value(2), QStringLiteral("after Tab qt_msgbox_label"));
            QVERIFY(linkOpenedInBox);
            QCOMPARE(links.opened.size(), 1);
        } else if (twoButtons) {
            QCOMPARE(seen.value(2), QStringLiteral("after Tab NO"));
        } else {
            QCOMPARE(seen.value(2), QStringLiteral("after Tab ") + defaultName);
        }

        // Back on the window, focus on CANCEL, heard by the screen reader.
        QTRY_COMPARE(QApplication::focusWidget(), w.form.buttonCancel);
        QTRY_VERIFY(sawFocus(pathOf(w.form.buttonCancel)));
        QVERIFY2(announcements().isEmpty(), qPrintable(announcements().join(" | ")));
    }

private:
    // How many changes of one property the object at path told of.
    int changes(const QString &path, const QString &property) const
    {
        int told = 0;
        for (const AtSpiEvent &event : listener.events) {
            if (event.path == path && event.member == QLatin1String("PropertyChange") &&
                event.detail == property)
                ++told;
        }
        return told;
    }

    // Qt's AT-SPI bridge hands each key to the bus's listeners first and delivers it when
    // they have answered, so a key takes effect a little after it was sent.
    static void settleKeys() { QTest::qWait(300); }

    QStringList announcements() const
    {
        QStringList texts;
        for (const AtSpiEvent &event : listener.events) {
            if (event.member == QLatin1String("Announcement"))
                texts << event.text;
        }
        return texts;
    }

    bool sawFocus(const QString &path)
    {
        QTest::qWait(50);
        for (const AtSpiEvent &event : listener.events) {
            if (event.path == path && event.member == QLatin1String("StateChanged") &&
                event.detail == QLatin1String("focused") && event.detail1 == 1)
                return true;
        }
        return false;
    }

    AtSpiListener listener;
    LinkCatcher links;
};

ORLUMO_TEST_CLASS(AccessibilityBusTest)
#include "tst_accessibilitybus.moc"
