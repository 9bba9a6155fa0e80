// The typeface of the style sheets comes with the launcher: once the start-up warm-up has
// registered it, the window's status line and CANCEL are drawn in Montserrat of the weights
// the sheets ask for, not in a fallback.
#include "app/installerwindow.h"
#include "app/startupwarmup.h"
#include "support/installlog.h"

#include "messageboxanswerer.h"
#include "testmain.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class BundledFontsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        if (QFontDatabase::families().contains("Montserrat"))
            QSKIP("Montserrat is installed on this machine, so a fallback could not be told apart");
    }

    // The launcher builds and polishes its window while the fonts' thread still registers the
    // bundled fonts: none of that may measure text, or the status line would keep a size
    // measured in a fallback. First of the tests, while Montserrat is not registered yet.
    void windowPolishedBeforeTheFontsMeasuresInThem()
    {
        MessageBoxAnswerer answerer;
        StartupWarmUp fonts(StartupWarmUp::Part::Fonts);
        InstallerWindow window;
        window.ensurePolished();
        QVERIFY(!QFontDatabase::families().contains("Montserrat"));
        QString error;
        QVERIFY2(fonts.finish(error), qPrintable(error));
        window.show();
        auto *status = window.findChild<QLabel *>("labelStatus");
        QVERIFY(status);
        // The same line made after the fonts, in the same place of the window's sheets.
        auto *fresh = new QLabel(status->text(), status->parentWidget());
        fresh->setStyleSheet(status->styleSheet());
        fresh->ensurePolished();
        QCOMPARE(QFontInfo(status->font()).family(), QString("Montserrat"));
        QCOMPARE(status->sizeHint(), fresh->sizeHint());
    }

    // The fonts' warm-up may start before the application object exists, and then waits to be
    // told that it does; finish() tells it as well, so that a warm-up never told cannot hang.
    void fontWarmUpFinishes_data()
    {
        QTest::addColumn<bool>("told");
        QTest::newRow("told of the application") << true;
        QTest::newRow("finish alone") << false;
    }

    void fontWarmUpFinishes()
    {
        QFETCH(bool, told);

        StartupWarmUp fonts(StartupWarmUp::Part::Fonts);
        if (told)
            fonts.applicationCreated();
        QString error;
        QVERIFY2(fonts.finish(error), qPrintable(error));
        QVERIFY(QFontDatabase::families().contains("Montserrat"));
    }

    void windowIsDrawnInTheBundledFont_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("weight");
        QTest::newRow("labelStatus") << "labelStatus" << int(QFont::Normal);
        QTest::newRow("buttonCancel") << "buttonCancel" << int(QFont::DemiBold);
    }

    void windowIsDrawnInTheBundledFont()
    {
        QFETCH(QString, objectName);
        QFETCH(int, weight);

        StartupWarmUp fonts(StartupWarmUp::Part::Fonts);
        QString error;
        QVERIFY2(fonts.finish(error), qPrintable(error));
        // Each weight is a face of its own, not one drawn heavier by the renderer.
        const QStringList styles = QFontDatabase::styles("Montserrat");
        QVERIFY2(styles.contains("Regular") && styles.contains("SemiBold"),
                 qPrintable(styles.join(", ")));

        // The window asks for the catalogue at once; the error box of a site that is not there
        // must not hold the test. Answering it ends the run and closes the window, sometimes
        // before the window would count as exposed, so the check goes by the polish that show()
        // does (style sheets and their fonts applied), not by exposure.
        MessageBoxAnswerer answerer;
        InstallerWindow window;
        window.show();
        auto *widget = window.findChild<QWidget *>(objectName);
        QVERIFY(widget);
        const QFontInfo drawn(widget->font());
        QCOMPARE(drawn.family(), QString("Montserrat"));
        QCOMPARE(drawn.weight(), weight);
    }
};

ORLUMO_TEST_CLASS(BundledFontsTest)
#include "tst_bundledfonts.moc"
