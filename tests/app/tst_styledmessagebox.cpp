#include "app/installerwindowform.h"
#include "app/styledmessagebox.h"
#include "messageboxanswerer.h"
#include "support/installlog.h"
#include "testmain.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using Buttons = QList<MessageBoxButton>;
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// The window every box of the launcher has as parent, with the real style sheet.
struct ParentWindow
{
    QMainWindow window;
    InstallerWindowForm form;
    ParentWindow()
    {
        form.setupForm(&window);
        window.show();
    }
};

QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                 const QString &text, const Buttons &buttons,
                                 QMessageBox::StandardButton defaultButton)
{
    // value() gives a default-constructed button past the end of the list, so a row may name fewer
    // than three; a fourth entry would be ignored.
    const MessageBoxButton b1 = buttons.value(0), b2 = buttons.value(1), b3 = buttons.value(2);
    switch (icon) {
    case QMessageBox::Information:
        return StyledMessageBox::showInformation(parent, title, text, b1, b2, b3, defaultButton);
    case QMessageBox::Warning:
        return StyledMessageBox::showWarning(parent, title, text, b1, b2, b3, defaultButton);
    default:
        return StyledMessageBox::showCritical(parent, title, text, b1, b2, b3, defaultButton);
    }
}

// Share of green in the middle of a button's left padding, away from its caption.
bool looksGreen(QAbstractButton *button)
{
    // grab() renders the button with its style sheet applied. The sample is 14 image pixels from
    // the left at half height, and green must lead clearly: (40, 170, 90) passes, as 170 is above
    // 120, 100 and 120, while white fails because its green does not exceed its red.
    const QImage image = button->grab().toImage();
    const QColor colour = image.pixelColor(14, image.height() / 2);
    return colour.green() > 120 && colour.green() > colour.red() + 60 &&
           colour.green() > colour.blue() + 30;
}

} // namespace

class TestStyledMessageBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initLogFile("Orlumo Depot Installer", "install_log.txt"); }

    void buildsTheBox_data()
    {
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
        QTest::addColumn<QMessageBox::StandardButton>("click");
        // An entry reads "caption (object name)", and expectedDefault holds the object name of the
        // default button, empty when the row sets none.
        QTest::addColumn<QStringList>("expectedButtons");
        QTest::addColumn<QString>("expectedDefault");

        QTest::newRow("error box with CLOSE takes the caption as name")
            << QMessageBox::Critical << Buttons{{QMessageBox::Close, "CLOSE"}}
            << QMessageBox::NoButton << QMessageBox::Close << QStringList{"CLOSE (CLOSE)"}
            << QString();
        // The Yes button carries the name NO and the No button the name LOAD, so the expected
        // default "LOAD" can match by object name but not by caption.
        QTest::newRow("YES with the name NO, caption and look independent")
            << QMessageBox::Warning
            << Buttons{{QMessageBox::Yes, "YES", "NO"}, {QMessageBox::No, "NO", "LOAD"}}
            << QMessageBox::No << QMessageBox::Yes << QStringList{"YES (NO)", "NO (LOAD)"}
            << QString("LOAD");
        QTest::newRow("TRY AGAIN question with its default")
            << QMessageBox::Warning
            << Buttons{{QMessageBox::Yes, "TRY AGAIN", "LOAD"},
                       {QMessageBox::No, "CANCEL", "CANCEL"}}
            << QMessageBox::Yes << QMessageBox::No
            << QStringList{"TRY AGAIN (LOAD)", "CANCEL (CANCEL)"} << QString("LOAD");
        // NoButton as the second entry adds nothing: neither its caption nor its name may turn up
        // in the box.
        QTest::newRow("caption for a button the box lacks")
            << QMessageBox::Information
            << Buttons{{QMessageBox::Close, "CLOSE"}, {QMessageBox::NoButton, "GHOST", "LOAD"}}
            << QMessageBox::NoButton << QMessageBox::Close << QStringList{"CLOSE (CLOSE)"}
            << QString();
        QTest::newRow("three buttons, one keeps its standard text")
            << QMessageBox::Information
            << Buttons{{QMessageBox::Ok},
                       {QMessageBox::Retry, "RETRY"},
                       {QMessageBox::Cancel, "CANCEL"}}
            << QMessageBox::Retry << QMessageBox::Retry
            << QStringList{"OK ()", "RETRY (RETRY)", "CANCEL (CANCEL)"} << QString("RETRY");
    }

    void buildsTheBox()
    {
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(Buttons, buttons);
        QFETCH(QMessageBox::StandardButton, defaultButton);
        QFETCH(QMessageBox::StandardButton, click);
        QFETCH(QStringList, expectedButtons);
        QFETCH(QString, expectedDefault);

        ParentWindow parent;
        MessageBoxAnswerer answerer;
        QString objectName, styleSheet;
        Qt::WindowFlags flags;
        // The box is examined while it is open, and the values are copied out because the box
        // itself may be gone by the time they are compared.
        answerer.setInspector([&](QMessageBox *box) {
            objectName = box->objectName();
            styleSheet = box->styleSheet();
            flags = box->windowFlags();
        });
        answerer.click(click);
        const qsizetype linesBefore = TestUtil::logMessages().size();
        // The platform plugin adds lines of its own; only ours count.
        const auto boxLines = [linesBefore](const QStringList &log) {
            QStringList lines = log.mid(linesBefore);
            lines.removeIf(
                [](const QString &line) { return !line.startsWith("Message displayed"); });
            return lines;
        };

        // The two line breaks must reach the box unchanged but appear in the log as a backslash
        // and an n, which keeps the record on a single line.
        const QString text = "Something failed.\n\n<a href='https://example.org/'>Help</a>";
        QCOMPARE(show(icon, &parent.window, "Orlumo Depot Launcher", text, buttons, defaultButton),
                 click);

        QCOMPARE(answerer.shown.size(), 1);
        const MessageBoxAnswerer::Shown &shown = answerer.shown.first();
        QCOMPARE(shown.icon, icon);
        QCOMPARE(shown.title, QString("Orlumo Depot Launcher"));
        QCOMPARE(shown.text, text);
        QCOMPARE(shown.buttons, expectedButtons);
        QCOMPARE(shown.defaultButton, expectedDefault);
        // The first style rule below selects by this object name, so the dark background is
        // limited to the box itself, while the white text colour applies to the widgets inside it
        // as well.
        QCOMPARE(objectName, QString("msgbox"));
        QCOMPARE(styleSheet, QString("QWidget#msgbox {\n    background: #0f0f0f;\n}\nQWidget {\n"
                                     "    color: white;\n}\n"));
        QVERIFY(flags.testFlag(Qt::Dialog));
        QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));

        // One line per box, written before the user answered.
        const QString expectedLine = "Message displayed, title:  \"Orlumo Depot Launcher\" , "
                                     "text:  \"Something failed.\\n\\n<a "
                                     "href='https://example.org/'>Help</a>\"";
        // The first check uses the log as recorded with the box, the second the log after the
        // answer; the same single line in both means that answering adds no other.
        QCOMPARE(boxLines(shown.log), QStringList{expectedLine});
        QCOMPARE(boxLines(TestUtil::logMessages()), QStringList{expectedLine});
    }

    void buttonsAreNamedForScreenReaders_data()
    {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<QStringList>("spoken");

        // A caption entirely in capitals is turned into "Try again", and the fourth field follows
        // after a colon.
        QTest::newRow("capitals read as words, with what each button does")
            << Buttons{{QMessageBox::Yes, "TRY AGAIN", "LOAD", "Checks again"},
                       {QMessageBox::No, "CANCEL", "CANCEL", "Gives up"}}
            << QStringList{"Try again: Checks again", "Cancel: Gives up"};
        QTest::newRow("the closing button") << Buttons{closingButton()}
                                            << QStringList{"Close: Closes this message and the "
                                                           "installer"};
        QTest::newRow("a caption in mixed case stays")
            << Buttons{{QMessageBox::Ok, "Got it", {}, "Closes it"}}
            << QStringList{"Got it: Closes it"};
        // "OK" is the standard text here, not a given caption, and keeps its capitals; with no
        // description nothing follows the colon.
        QTest::newRow("standard text without a caption")
            << Buttons{{QMessageBox::Ok}} << QStringList{"OK: "};
    }

    void buttonsAreNamedForScreenReaders()
    {
        QFETCH(Buttons, buttons);
        QFETCH(QStringList, spoken);

        ParentWindow parent;
        MessageBoxAnswerer answerer;
        QList<QAccessible::Role> roles;
        answerer.setInspector([&](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons())
                roles << QAccessible::queryAccessibleInterface(button)->role();
        });
        // The rows have different buttons, so Escape closes the box where no single click value
        // would fit them all.
        answerer.pressEscape();
        show(QMessageBox::Warning, &parent.window, "Orlumo Depot Launcher", "Go on?", buttons,
             QMessageBox::NoButton);
        QCOMPARE(answerer.shown.size(), 1);
        QCOMPARE(answerer.shown.first().spoken, spoken);
        QCOMPARE(roles, QList<QAccessible::Role>(spoken.size(), QAccessible::Button));
    }

    void escapeGivesTheEscapeButton_data()
    {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<QMessageBox::StandardButton>("expected");
        QTest::addColumn<QString>("caption"); // of the escape button, as the log names it

        QTest::newRow("Yes and No")
            << Buttons{{QMessageBox::Yes, "YES", "NO"}, {QMessageBox::No, "NO", "LOAD"}}
            << QMessageBox::No << "NO";
        QTest::newRow("Close only") << Buttons{{QMessageBox::Close, "CLOSE"}} << QMessageBox::Close
                                    << "CLOSE";
        QTest::newRow("Ok and Cancel")
            << Buttons{{QMessageBox::Ok}, {QMessageBox::Cancel, "CANCEL"}} << QMessageBox::Cancel
            << "CANCEL";
    }

    void escapeGivesTheEscapeButton()
    {
        QFETCH(Buttons, buttons);
        QFETCH(QMessageBox::StandardButton, expected);
        QFETCH(QString, caption);

        ParentWindow parent;
        MessageBoxAnswerer answerer;
        answerer.pressEscape();
        QCOMPARE(show(QMessageBox::Warning, &parent.window, "Orlumo Depot Launcher", "Go on?",
                      buttons, QMessageBox::NoButton),
                 expected);
        QCOMPARE(answerer.shown.size(), 1);
        // The answer is a line of its own, right after the box's line.
        const QStringList log = TestUtil::logMessages();
        const qsizetype shown = log.lastIndexOf(
            "Message displayed, title:  \"Orlumo Depot Launcher\" , text:  \"Go on?\"");
        QVERIFY(shown >= 0);
        QStringList answered = log.mid(shown + 1).filter(QRegularExpression("^Message "));
        QCOMPARE(answered.value(0), "Message answered: \"" + caption + "\"");
    }

    // The object names pick the window's green and outlined rules only because the window's
    // sheet is applied to the new box.
    void namedButtonsTakeTheWindowsLook()
    {
        ParentWindow parent;
        MessageBoxAnswerer answerer;
        // Both start at the opposite of what is expected, so the test fails if the inspector does
        // not run.
        bool tryAgainGreen = false, cancelGreen = true;
        answerer.setInspector([&](QMessageBox *box) {
            tryAgainGreen = looksGreen(box->button(QMessageBox::Yes));
            cancelGreen = looksGreen(box->button(QMessageBox::No));
        });
        answerer.click(QMessageBox::No);
        StyledMessageBox::showWarning(&parent.window, "Orlumo Depot Launcher", "Quit it first.",
                                      {QMessageBox::Yes, "TRY AGAIN", "LOAD"},
                                      {QMessageBox::No, "CANCEL", "CANCEL"}, {}, QMessageBox::Yes);
        QVERIFY(tryAgainGreen);
        QVERIFY(!cancelGreen);
    }

    void boxIsDeletedByTheEventLoop()
    {
        ParentWindow parent;
        MessageBoxAnswerer answerer;
        QPointer<QMessageBox> box;
        answerer.setInspector([&](QMessageBox *shown) { box = shown; });
        answerer.click(QMessageBox::Close);
        StyledMessageBox::showCritical(&parent.window, "Orlumo Depot Launcher", "Failed.",
                                       {QMessageBox::Close, "CLOSE"});
        // The box outlives the call that showed it; this also proves that the inspector stored a
        // pointer.
        QVERIFY(box);
        // Deferred deletions wait for the event loop, to which the test does not return here, so
        // they are delivered explicitly, for all receivers. The parent window is still alive, so
        // its destruction cannot be what removed the box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!box);
    }
};

ORLUMO_TEST_CLASS(TestStyledMessageBox)
#include "tst_styledmessagebox.moc"
