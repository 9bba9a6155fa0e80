// The launcher's languages: which translation a system's preferred languages pick, and for
// every language and every text, that the translation is built into the resources, keeps the
// source's placeholders, markup and paragraphs, and fits where it is shown at the window's
// fonts (the bundled Montserrat, with the system's CJK fonts for the characters it lacks).
#include "app/bundledfonts.h"
#include "app/installerwindowform.h"
#include "app/styledmessagebox.h"
#include "app/translations.h"
#include "install/unzipper.h"
#include "messageboxanswerer.h"
#include "support/installlog.h"
#include "support/safefile.h"
#include "support/supportlink.h"
#include "support/usertext.h"
#include "testmain.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include <sys/stat.h>

namespace {

// One entry of a .ts file. A default-made Message counts as untranslated, with an empty
// translation and finished false, and everyTextOfTheCodeIsTranslated relies on that for texts it
// cannot find.
struct Message
{
    QString context;
    QString source;
    QString translation;
    bool finished = false;
};

// Returns the entries in file order. A file that cannot be opened gives an empty list, and
// malformed XML ends the loop early with the entries read so far, so callers check that the list
// is not empty or is long enough.
QList<Message> readTsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    // Kept across loop turns, because a .ts file names a context once, ahead of all the messages
    // that belong to it.
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            // Starting from a new Message clears the translation and the finished flag left by the
            // entry before.
            message = Message{context, xml.readElementText(), {}, false};
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes have to be read before readElementText, which moves the reader on to
            // the end tag, where they are gone.
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            // A finished translation carries no type attribute; lupdate writes type="unfinished"
            // or another type on the rest.
            message.finished = type.isEmpty();
            message.translation = xml.readElementText();
            // The entry is complete here, since translation follows source within a message.
            messages.append(message);
        }
    }
    return messages;
}

QList<Message> readTranslations(const QString &language)
{
    return readTsFile(QStringLiteral(ORLUMO_SOURCE_DIR "/resources/translations/launcher_") +
                      language + QStringLiteral(".ts"));
}

// Takes the list by value and sorts that copy, so that two lists can be compared without regard to
// order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Keeps repeated matches: a placeholder that stands twice in the source and once in the
// translation gives lists of different length.
QStringList matches(const QString &text, const QRegularExpression &pattern)
{
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(0));
    return found;
}

// The texts of the status line, which is one line of fixed width and cannot wrap.
bool isStatusText(const Message &message)
{
    // Decided by the source, not the translation, so a text is held to the same limits in every
    // language.
    return message.context == QLatin1String("InstallerWindow") &&
           message.source.endsWith(QLatin1String("..."));
}

bool isWindowCaption(const Message &message)
{
    return message.context == QLatin1String("InstallerWindow") &&
           message.source == QLatin1String("CANCEL");
}

// The captions of box buttons are whole words in capitals, as their sources are.
bool isBoxCaption(const Message &message)
{
    // "TRY AGAIN" passes; "Force" fails for its small letters, and a source with a digit, a
    // placeholder or punctuation fails the pattern.
    return message.context == QLatin1String("Messages") &&
           message.source == message.source.toUpper() &&
           message.source.contains(QRegularExpression(QStringLiteral("^[A-Z ]+$")));
}

// The texts a box shows as its message: paragraphs, or markup with a placeholder.
bool isBoxText(const Message &message)
{
    // Texts of this context with neither a full stop nor a tag, such as "I/O failure, %1 (%2)",
    // are left out and not measured in a box.
    return message.context == QLatin1String("Messages") && !isBoxCaption(message) &&
           (message.source.contains(QLatin1Char('.')) || message.source.contains('<'));
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the other tests. The fonts must be loaded by then, because
    // everyText measures widths, and Qt silently substitutes another font for a family it cannot
    // find.
    void initTestCase()
    {
        initLogFile("Orlumo Depot Installer", "install_log.txt");
        QString error;
        QVERIFY2(loadBundledFonts(error), qPrintable(error));
    }

    void picksTheTranslation_data()
    {
        // The list is in the user's order of preference. An empty expected value means that no
        // translation is picked.
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("expected");

        QTest::newRow("German of Germany") << QStringList{"de-DE"} << "de";
        // The region does not matter for German, and the first language wins over the English
        // after it.
        QTest::newRow("German of Switzerland") << QStringList{"de-CH", "en-US"} << "de";
        QTest::newRow("French of Canada") << QStringList{"fr-CA"} << "fr";
        QTest::newRow("Spanish of Latin America") << QStringList{"es-419"} << "es";
        QTest::newRow("Italian") << QStringList{"it-IT"} << "it";
        QTest::newRow("Japanese") << QStringList{"ja-JP"} << "ja";
        QTest::newRow("Korean") << QStringList{"ko-KR"} << "ko";
        QTest::newRow("Portuguese of Brazil") << QStringList{"pt-BR"} << "pt_BR";
        QTest::newRow("Portuguese of Portugal reads the Brazilian one")
            << QStringList{"pt-PT"} << "pt_BR";
        QTest::newRow("Simplified Chinese, script given") << QStringList{"zh-Hans-CN"} << "zh_CN";
        QTest::newRow("Chinese of China") << QStringList{"zh-CN"} << "zh_CN";
        QTest::newRow("Chinese of Singapore") << QStringList{"zh-Hans-SG"} << "zh_CN";
        QTest::newRow("bare Chinese is Simplified") << QStringList{"zh"} << "zh_CN";
        QTest::newRow("Traditional Chinese of Taiwan") << QStringList{"zh-Hant-TW"} << "";
        QTest::newRow("Chinese of Taiwan without script") << QStringList{"zh-TW"} << "";
        QTest::newRow("Chinese of Hong Kong") << QStringList{"zh-HK"} << "";
        // Traditional Chinese is passed over like any untranslated language, so the next entry
        // decides.
        QTest::newRow("Traditional Chinese, then Simplified")
            << QStringList{"zh-Hant-TW", "zh-Hans-CN"} << "zh_CN";
        // English ends the search although it has no translation file: a user who prefers it to
        // German must not get German. The nl-NL row below shows the other case, where the search
        // goes on to French.
        QTest::newRow("English before German") << QStringList{"en-GB", "de-DE"} << "";
        QTest::newRow("untranslated language, then French")
            << QStringList{"nl-NL", "fr-FR"} << "fr";
        QTest::newRow("untranslated language only") << QStringList{"nl-NL"} << "";
        QTest::newRow("nothing preferred") << QStringList{} << "";
    }

    void picksTheTranslation()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, expected);
        QCOMPARE(translationFor(uiLanguages), expected);
    }

    // The list of languages and the .ts files agree, and each .qm is in the resources.
    void everyLanguageIsBuiltIn()
    {
        const QStringList languages = launcherTranslations();
        // A fixed number, so that an empty or shortened list cannot make the loops over the
        // languages pass without checking anything. It has to change when a language is added.
        QCOMPARE(languages.size(), 8);
        for (const QString &language : languages) {
            // Also fails when the .ts file is missing, as readTranslations then returns an empty
            // list.
            QVERIFY2(!readTranslations(language).isEmpty(), qPrintable(language));
            QTranslator translator;
            QVERIFY2(translator.load(QStringLiteral(":/i18n/launcher_") + language +
                                     QStringLiteral(".qm")),
                     qPrintable(language));
        }
    }

    // Every text the code marks for translation is in every language's file, translated: a text
    // added without running the translation update would be shown in English.
    void everyTextOfTheCodeIsTranslated()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // A file that does not exist yet, so lupdate fills it with just the texts now in the code
        // and leaves the .ts files of the source tree alone.
        const QString found = scratch.filePath(QStringLiteral("found.ts"));
        QProcess lupdate;
        // The folders given to lupdate below are relative to the source tree.
        lupdate.setWorkingDirectory(QStringLiteral(ORLUMO_SOURCE_DIR));
        // Puts lupdate's error output into what readAll returns, so the failure message below can
        // show it.
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(ORLUMO_LUPDATE),
                      {"-silent", "-no-obsolete", "-locations", "none", "-extensions", "cpp,h,mm",
                       "platform", "support", "net", "products", "catalog", "install", "app", "-ts",
                       found});
        // False both when lupdate could not be started and when it takes longer than 60 seconds.
        QVERIFY2(lupdate.waitForFinished(60000), qPrintable(lupdate.errorString()));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());
        const QList<Message> inCode = readTsFile(found);
        // Guards against a run that succeeds but finds hardly any texts, for instance after a
        // folder was renamed; the loops below would then have nothing to miss.
        QVERIFY(inCode.size() > 50);

        for (const QString &language : launcherTranslations()) {
            // Keyed by context and source together, because the same source may stand in two
            // contexts with different translations.
            QHash<QString, Message> translated;
            for (const Message &message : readTranslations(language))
                translated.insert(message.context + QLatin1Char('|') + message.source, message);
            // Gathered over the whole language before the check, so that one failure lists every
            // missing text.
            QStringList missing;
            for (const Message &text : inCode) {
                // An absent key gives a default Message, whose finished flag is false, so the
                // condition below catches absent, unfinished and empty translations alike.
                const Message found =
                    translated.value(text.context + QLatin1Char('|') + text.source);
                if (!found.finished || found.translation.isEmpty())
                    missing << text.context + QStringLiteral(": ") + text.source;
            }
            QVERIFY2(missing.isEmpty(),
                     qPrintable(language + QStringLiteral(" lacks ") + missing.join(" | ")));
        }
    }

    // One row for each language and text, so that a failure names both and the remaining texts are
    // still checked.
    void everyText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<bool>("finished");
        for (const QString &language : launcherTranslations()) {
            const QList<Message> messages = readTranslations(language);
            for (const Message &message : messages) {
                // The row's name is the language and the first 40 characters of the source, with
                // line breaks turned into spaces to keep it on one line.
                QTest::addRow("%s %s", qPrintable(language),
                              qPrintable(message.source.left(40).replace('\n', ' ')))
                    << language << message.context << message.source << message.translation
                    << message.finished;
            }
        }
    }

    void everyText()
    {
        QFETCH(QString, language);
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(bool, finished);
        // Put together again from the row's columns so that the predicates above can sort the text
        // into its kind.
        const Message message{context, source, translation, finished};

        // Comes first because the checks below compare against the translation, and an empty one
        // would fit any width.
        QVERIFY2(finished && !translation.isEmpty(), "not translated");

        // What the build put into the resources is what the .ts file says.
        QTranslator translator;
        // Loaded but not installed: the lookup below asks this translator directly, and the window
        // made later is not affected by it.
        QVERIFY(
            translator.load(QStringLiteral(":/i18n/launcher_") + language + QStringLiteral(".qm")));
        // A text missing from the .qm gives a null string, which cannot equal the translation,
        // known by now not to be empty.
        QCOMPARE(translator.translate(context.toUtf8().constData(), source.toUtf8().constData()),
                 translation);

        static const QRegularExpression placeholder(QStringLiteral("%\\d"));
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        // Sorted, because another language may need %2 before %1; what has to agree is which
        // placeholders occur and how often.
        QCOMPARE(sorted(matches(translation, placeholder)), sorted(matches(source, placeholder)));
        // Tags are compared whole, attributes included, so a translated or mistyped href fails as
        // well as a lost closing tag.
        QCOMPARE(sorted(matches(translation, tag)), sorted(matches(source, tag)));
        QCOMPARE(translation.count(QLatin1Char('\n')), source.count(QLatin1Char('\n')));
        // Scripts without capitals, such as Japanese, pass unchanged. A German ß fails, since
        // toUpper turns it into SS; the caption has to be written like SCHLIESSEN.
        if (isBoxCaption(message) || isWindowCaption(message))
            QCOMPARE(translation, translation.toUpper());

        // The real form is built for each row, so that fonts and widths are those the user gets.
        // It is shown and exposed before measuring, because fonts from a style sheet and sizes
        // from a layout are settled only then.
        QMainWindow window;
        InstallerWindowForm form;
        form.setupForm(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The status line is one line: the text fits its width, with room to spare for a
        // font that draws a little wider than this machine's.
        const int margin = 12;
        if (isStatusText(message)) {
            const QFontMetrics metrics(form.labelStatus->font());
            // With a label 300 px wide, a text of 288 px passes and one of 289 px fails.
            QVERIFY2(metrics.horizontalAdvance(translation) + margin <= form.labelStatus->width(),
                     qPrintable(QStringLiteral("%1 px of %2")
                                    .arg(metrics.horizontalAdvance(translation))
                                    .arg(form.labelStatus->width())));
        }
        // The window's fixed-size CANCEL: the caption inside its margins and border, clear of
        // the rounded ends (radius 15) at the height of the letters.
        if (isWindowCaption(message)) {
            form.buttonCancel->setText(translation);
            const QFontMetrics metrics(form.buttonCancel->font());
            // Half the height of the text is how far it reaches above and below the button's
            // middle, where the rounded ends cut in the least.
            const double radius = 15, halfText = metrics.height() / 2.0;
            // The horizontal distance from the button's edge to the arc at the top of the text. At
            // a font height of 18, halfText is 9, the root of 225 - 81 is 12, and the inset is 15
            // - 12 = 3. The formula needs a height of at most 30, twice the radius.
            const int endInset =
                int(std::ceil(radius - std::sqrt(radius * radius - halfText * halfText)));
            // Both sides lose 4 + 1 px for margin and border, then the inset. With an inset of 3
            // the room is the width less 16, and the caption may take 12 px less than that.
            const int room = form.buttonCancel->width() - 2 * (4 + 1) - 2 * endInset;
            QVERIFY2(metrics.horizontalAdvance(translation) + margin <= room,
                     qPrintable(QStringLiteral("%1 px of %2")
                                    .arg(metrics.horizontalAdvance(translation))
                                    .arg(room)));
        }
        // A box's text wraps: shown in a box at the window's style, the label is tall enough
        // for all its lines and no unbreakable run is wider than the label.
        if (isBoxText(message)) {
            QString shown = translation;
            // A long path with a space in it stands for what the launcher fills in, so that the
            // box is measured with a text of realistic length.
            shown.replace(QStringLiteral("%1"), QStringLiteral("/Users/someone/Library/"
                                                               "Application Support/x.zip"));
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Orlumo Depot Launcher"), shown,
                            QMessageBox::Close, &window);
            // Named before the style sheets are applied below, so that rules which select by
            // object name can match.
            box.setObjectName("msgbox");
            // Setting the same sheet again makes Qt work out the styles afresh for the window and
            // its children, the newly named box among them.
            window.setStyleSheet(window.styleSheet());
            box.setStyleSheet(QString::fromLatin1(styledMessageBoxStyleSheet));
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            // The name QMessageBox itself gives its text label. It is not part of Qt's documented
            // interface, hence the check that the label was found.
            auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            // heightForWidth is the height the wrapped text needs at the width the label really
            // got; a smaller label would cut off the last lines.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1 px tall, needs %2")
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
            const QFontMetrics metrics(label->font());
            QString plain = shown;
            // Tags take no room on the screen, and a long href would otherwise be measured as a
            // word.
            plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            // CJK text breaks between any two characters; elsewhere at spaces and slashes.
            const QStringList runs =
                plain.split(QRegularExpression(QStringLiteral("[\\s/]+")), Qt::SkipEmptyParts);
            // The sample path gives the runs Users, someone, Library, Application, Support and
            // x.zip, each of which has to fit on a line by itself.
            for (const QString &run : runs) {
                // The ranges hold the kana, the Chinese characters and the Korean syllables. One
                // such character exempts the whole run.
                if (run.contains(QRegularExpression(QStringLiteral("[\\x{3000}-\\x{9fff}"
                                                                   "\\x{ac00}-\\x{d7af}]"))))
                    continue;
                QVERIFY2(metrics.horizontalAdvance(run) <= label->width(), qPrintable(run));
            }
        }
    }

    // A text that names a button writes it as the button's caption reads, in every language.
    void namedButtonsFollowTheirCaptions_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString &language : launcherTranslations())
            QTest::newRow(qPrintable(language)) << language;
    }

    void namedButtonsFollowTheirCaptions()
    {
        QFETCH(QString, language);
        QTranslator translator;
        QVERIFY(
            translator.load(QStringLiteral(":/i18n/launcher_") + language + QStringLiteral(".qm")));
        // Installed for the whole application, since translate and translatedText look in the
        // installed translators.
        QCoreApplication::installTranslator(&translator);
        // A failing QCOMPARE or QVERIFY returns at once, so the removal is left to a guard;
        // otherwise the next tests would run in this language.
        const auto removeTranslator =
            qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

        // The caption and the word used within sentences are two separate entries in the .ts file.
        // The comparison ties them together, so changing one without the other fails.
        const QString force = QCoreApplication::translate(userTextContext, "FORCE");
        const QString forceInText = QCoreApplication::translate(userTextContext, "Force");
        QCOMPARE(forceInText, spokenCaption(force));

        const QString tryAgain = translatedText(userText("TRY AGAIN"));
        // The argument is itself a user text, so translating the sentence has to translate the
        // caption put into it. The last check makes sure that the English caption is not left
        // standing.
        const QString running = translatedText(userText(
            "Orlumo Depot is running and has to be closed before it can be updated.\n\nQuit "
            "Orlumo Depot, then click %1.",
            {userText("TRY AGAIN")}));
        QVERIFY2(running.contains(tryAgain), qPrintable(running));
        QVERIFY(!running.contains(QLatin1String("TRY AGAIN")));
    }

    // A reason inside a sentence is shown in the user's language too: the launcher's own (the
    // zip reader's, the regular-file check's) and the system's words for the errors met when
    // files are written, as the system gives them here; the text itself stays English for the
    // log, and a reason the launcher does not know stays as the system said it.
    void reasonsInsideTextsAreTranslated_data()
    {
        // The columns are the English text as the launcher makes it, the reason inside it, and
        // what the German text has to contain instead.
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");

        // Static, so the folder and the files in it are still there when the rows are run after
        // this function has returned.
        static QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString base = folder.path();
        // Gives back the reason for the refusal, or an empty string if the file was opened after
        // all, which the test reports as "the open did not fail".
        const auto refusedOpen = [](const QString &path) {
            QFile file;
            QString reason;
            return SafeFile::openForWriting(path, SafeFile::WriteMode::Truncate, file, reason)
                       ? QString()
                       : reason;
        };
        // QT_TRANSLATE_NOOP leaves the literal as it is and only marks it for lupdate.
        const auto failedToCreate = [](const QString &path, const QString &reason) {
            return userText(QT_TRANSLATE_NOOP("Messages", "Failed to create %1 (%2)."),
                            {path, reason});
        };

        // The link's target does not exist. The refusal has to be about the link itself, in the
        // system's words for too many levels of symbolic links.
        QVERIFY(QFile::link(base + "/elsewhere", base + "/link.zip"));
        const QString link = refusedOpen(base + "/link.zip");
        QTest::newRow("a link where the download goes")
            << failedToCreate(base + "/link.zip", link) << link
            << "Zu viele Ebenen symbolischer Links";
        QVERIFY(QDir(base).mkdir("folder.zip"));
        const QString folderReason = refusedOpen(base + "/folder.zip");
        QTest::newRow("a folder where the download goes")
            << failedToCreate(base + "/folder.zip", folderReason) << folderReason
            << "Ist ein Ordner";
        // Nobody reads from the pipe, so an ordinary open for writing would block here and hang
        // the test. The reason expected is the one a non-blocking open gives.
        QVERIFY(mkfifo(QFile::encodeName(base + "/pipe.zip").constData(), 0600) == 0);
        const QString pipe = refusedOpen(base + "/pipe.zip");
        QTest::newRow("a pipe where the download goes")
            << failedToCreate(base + "/pipe.zip", pipe) << pipe
            << "Gerät oder Adresse nicht vorhanden";
        // The system itself would open this device for writing, so the reason comes from the
        // launcher's own check for a regular file.
        const QString device = refusedOpen(QStringLiteral("/dev/null"));
        QTest::newRow("a device where the download goes")
            << failedToCreate("/dev/null", device) << device << "Keine normale Datei";
        // A full disk cannot be brought about here, so the system's words for it are asked for by
        // error number.
        QTest::newRow("a full disk")
            << userText(QT_TRANSLATE_NOOP("Messages", "I/O failure, %1 (%2)"),
                        {base + "/x.zip", qt_error_string(ENOSPC)})
            << qt_error_string(ENOSPC) << "Kein Speicherplatz mehr auf dem Gerät";

        QFile notZip(base + "/not.zip");
        QVERIFY(notZip.open(QIODevice::WriteOnly) && notZip.write("not a zip") > 0);
        // Closing writes the buffered bytes to the disk, where the unzipper reads them.
        notZip.close();
        Unzipper unzipper;
        QString zipReason;
        QVERIFY(!unzipper.open(notZip.fileName(), zipReason));
        QTest::newRow("not a zip archive")
            << userText(
                   QT_TRANSLATE_NOOP("Messages", "Failed to open the installer package.<br><br>%1"),
                   {zipReason})
            << zipReason << "Fehlercode 1.";

        // Reason and expected text are the same here, which also turns off the last check of the
        // test.
        const QString unknown = qt_error_string(EXDEV);
        QTest::newRow("a reason the launcher does not know")
            << failedToCreate(base + "/x.zip", unknown) << unknown << unknown;
    }

    void reasonsInsideTextsAreTranslated()
    {
        QFETCH(QString, made);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        QVERIFY2(!reason.isEmpty(), "the open did not fail");
        // The log's text: English, with the reason as it came.
        QVERIFY2(made.contains(reason), qPrintable(made));

        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/launcher_de.qm")));
        QCoreApplication::installTranslator(&translator);
        const auto removeTranslator =
            qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        // The text was made before the translator was installed, so all of the German comes from
        // this call.
        const QString german = translatedText(made);
        QVERIFY2(german.contains(shown), qPrintable(german));
        // Matters most for the unknown reason: the reason stays as it is, but the sentence around
        // it still has to become German.
        QVERIFY2(german != made, qPrintable(german));
        if (shown != reason)
            QVERIFY2(!german.contains(reason), qPrintable(german));
    }

    // A box shows the user's language and logs English; the object names that pick the
    // looks stay English.
    void boxShowsTranslationAndLogsEnglish()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/launcher_de.qm")));
        QCoreApplication::installTranslator(&translator);
        const auto removeTranslator =
            qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

        QMainWindow window;
        InstallerWindowForm form;
        form.setupForm(&window);
        window.show();
        MessageBoxAnswerer answerer;
        // Set up before the box is shown, because the results are read straight after showCritical
        // and the box must have been answered by then.
        answerer.click(QMessageBox::Close);
        // Made while the German translator is installed and still English; the translation takes
        // place on the way to the screen.
        const QString english = unexpectedServerResponseText();
        StyledMessageBox::showCritical(&window, QString::fromLatin1(dialogTitle), english,
                                       closingButton());
        QCOMPARE(answerer.shown.size(), 1);
        const MessageBoxAnswerer::Shown &shown = answerer.shown.first();
        QVERIFY2(shown.text.startsWith(QLatin1String("Unerwartete Antwort des Servers.<br><a "
                                                     "href='")),
                 qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QLatin1String("Klicken Sie hier")), qPrintable(shown.text));
        // The caption is German, while the English name stays beside it in brackets.
        QCOMPARE(shown.buttons, QStringList{"SCHLIESSEN (CLOSE)"});
        const QStringList boxLines = shown.log.filter(QStringLiteral("Message displayed"));
        // Exactly one line, so the box is logged once and not a second time in German.
        QCOMPARE(boxLines.size(), 1);
        QVERIFY2(
            boxLines.first().contains(QLatin1String("text:  \"Unexpected server response.<br>")) &&
                boxLines.first().contains(QLatin1String("Please click here to contact")),
            qPrintable(boxLines.first()));
    }
};

ORLUMO_TEST_CLASS(TranslationsTest)
#include "tst_translations.moc"
