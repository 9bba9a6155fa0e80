// Texts made in English with their composition noted, and translated where they are shown:
// arguments replaced in one pass, nested texts translated with their container, texts made
// elsewhere left alone, and the memory of compositions bounded.
#include "support/supportlink.h"
#include "support/usertext.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

namespace {

// Translates by table, in place of a compiled .qm file.
class TableTranslator : public QTranslator
{
public:
    QHash<QString, QString> table;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, userTextContext) != 0)
            return QString();
        return table.value(QString::fromUtf8(source));
    }
};

} // namespace

class UserTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void substitutesInOnePass_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");

        QTest::newRow("in order") << "%1 of %2" << QStringList{"a", "b"} << "a of b";
        QTest::newRow("out of order")
            << "%2 (v%1)" << QStringList{"2.1", "Depot"} << "Depot (v2.1)";
        QTest::newRow("an argument holding a placeholder stays as it is")
            << "Failed to create %1 (%2)." << QStringList{"/tmp/100%2", "No space"}
            << "Failed to create /tmp/100%2 (No space).";
        QTest::newRow("percent-encoded URL as an argument")
            << "<a href='%1'>%2</a>" << QStringList{"https://x/a%20b", "link"}
            << "<a href='https://x/a%20b'>link</a>";
        QTest::newRow("placeholder without an argument stays")
            << "%1 and %3" << QStringList{"x"} << "x and %3";
        QTest::newRow("lone percent") << "100% done" << QStringList{} << "100% done";
    }

    void substitutesInOnePass()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(substituteArguments(source, arguments), expected);
    }

    void translatesWhereShown()
    {
        // Made before any translator exists, as on the worker threads: English.
        const QString english = userText(
            "Failed to download the installer package.\n\n%1",
            {userText("Failed to create %1 (%2).", {"/Users/a/Depot/x.zip", "Disk full"})});
        QCOMPARE(english, QStringLiteral("Failed to download the installer package.\n\nFailed to "
                                         "create /Users/a/Depot/x.zip (Disk full)."));
        const QString link = unexpectedErrorText();

        TableTranslator translator;
        translator.table = {
            {"Failed to download the installer package.\n\n%1", "Laden fehlgeschlagen.\n\n%1"},
            {"Failed to create %1 (%2).", "%1 nicht erstellt (%2)."},
            {"Unexpected error.<br>%1", "Unerwarteter Fehler.<br>%1"},
            {"Please click here to contact Orlumo support.", "Hier klicken."}};
        QCoreApplication::installTranslator(&translator);
        const auto removeTranslator =
            qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

        // Nested texts are translated with their container; paths and the system's words stay.
        QCOMPARE(translatedText(english),
                 QStringLiteral("Laden fehlgeschlagen.\n\n/Users/a/Depot/x.zip nicht erstellt "
                                "(Disk full)."));
        // The link's markup is kept around its translated words.
        const QString shown = translatedText(link);
        QVERIFY2(shown.startsWith(QLatin1String("Unerwarteter Fehler.<br><a href='")),
                 qPrintable(shown));
        QVERIFY2(shown.endsWith(QLatin1String("'><span style='color: rgba(255, 255, 255, "
                                              "0.6);'>Hier klicken.</span></a>")),
                 qPrintable(shown));
        // A text nobody made with userText, and a source without a translation, stay English.
        QCOMPARE(translatedText(QStringLiteral("Error code 6.")), QStringLiteral("Error code 6."));
        QCOMPARE(translatedText(userText("No internet connection.")),
                 QStringLiteral("No internet connection."));
    }

    void memoryIsBounded()
    {
        TableTranslator translator;
        translator.table = {{"Download was cancelled.", "Abgebrochen."}};
        QCoreApplication::installTranslator(&translator);
        const auto removeTranslator =
            qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

        const QString first = userText("Download was cancelled.");
        QCOMPARE(translatedText(first), QStringLiteral("Abgebrochen."));
        for (int i = 0; i < 600; ++i)
            userText("I/O failure, %1 (%2)", {QString::number(i), QStringLiteral("x")});
        // The oldest composition is forgotten; its text is shown as it came.
        QCOMPARE(translatedText(first), first);
        // Made again, it is remembered again.
        QCOMPARE(translatedText(userText("Download was cancelled.")),
                 QStringLiteral("Abgebrochen."));
    }
};

ORLUMO_TEST_CLASS(UserTextTest)
#include "tst_usertext.moc"
