// Renders the launcher's window and message boxes with the real widgets and saves them as
// PNGs, for the docs:
//   orlumo-screenshot window docs/installer-window.png
//   orlumo-screenshot error-box docs/error-box.png
//   orlumo-screenshot try-again docs/try-again-box.png
// With "--language <BCP 47 tag>" first, in that language, as a system set to it shows them:
//   orlumo-screenshot --language ja window docs/installer-window-ja.png
#include "app/bundledfonts.h"
#include "app/installerwindow.h"
#include "app/installerwindowform.h"
#include "app/styledmessagebox.h"
#include "app/translations.h"
#include "support/supportlink.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>

namespace {

int grabWindow(const QString &out)
{
    InstallerWindow window;
    // What a user sees a moment into a download.
    window.findChild<QProgressBar *>("progressBar")->setValue(420);
    window.show();
    // Grabbed before the event loop runs, so the catalogue's answer cannot change the picture.
    return window.grab().save(out) ? 0 : 1;
}

// Shows the box over the window's widgets (without its catalogue worker, which could put a
// box of its own up) and grabs it as soon as it is up.
int grabBox(const QString &kind, const QString &out)
{
    QMainWindow window;
    InstallerWindowForm form;
    form.setupForm(&window);
    window.show();

    bool saved = false;
    QTimer::singleShot(0, &window, [&]() {
        if (QWidget *box = QApplication::activeModalWidget()) {
            saved = box->grab().save(out);
            box->close();
        }
    });
    const QString title = QStringLiteral("Orlumo Depot Launcher");
    if (kind == QLatin1String("error-box")) {
        StyledMessageBox::showCritical(&window, title, unexpectedServerResponseText(),
                                       closingButton());
    } else {
        StyledMessageBox::showWarning(
            &window, title,
            QStringLiteral("Orlumo Depot is running and has to be closed before it can be "
                           "updated.\n\nQuit Orlumo Depot, then click TRY AGAIN."),
            {QMessageBox::Yes, QStringLiteral("TRY AGAIN"), QStringLiteral("LOAD")},
            {QMessageBox::No, QStringLiteral("CANCEL"), QStringLiteral("CANCEL")}, {},
            QMessageBox::Yes);
    }
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QString fontError;
    if (!loadBundledFonts(fontError)) {
        std::fprintf(stderr, "orlumo-screenshot: %s\n", qPrintable(fontError));
        return 1;
    }
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 2 && arguments[1] == QLatin1String("--language")) {
        if (!installLauncherTranslator(QLocale(arguments[2]))) {
            std::fprintf(stderr, "orlumo-screenshot: no translation for %s\n",
                         qPrintable(arguments[2]));
            return 1;
        }
        arguments.remove(1, 2);
    }
    const QStringList kinds{"window", "error-box", "try-again"};
    if (arguments.size() != 3 || !kinds.contains(arguments[1])) {
        std::fprintf(stderr, "usage: orlumo-screenshot [--language TAG] "
                             "window|error-box|try-again OUT.png\n");
        return 2;
    }
    if (arguments[1] == QLatin1String("window"))
        return grabWindow(arguments[2]);
    return grabBox(arguments[1], arguments[2]);
}
