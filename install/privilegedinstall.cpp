/*
 * Runs one administrator installation at a time on a worker thread and reports how it ended. start
 * builds the script text and launches the thread, which waits for an earlier command, calls
 * beforeScript and then the runner. Each way out of the thread queues onScriptEnded to this
 * object's thread, where the worker is joined and one outcome signal is emitted. A non-null worker
 * marks a run in progress, and the run number ties a queued result to its start.
 */
#include "install/privilegedinstall.h"

#include "install/administratorscript.h"
#include "install/diskimage.h"
#include "install/privilegedinstallscript.h"
#include "platform/applescript.h"
#include "platform/systeminfo.h"
#include "support/supportlink.h"
#include "support/usertext.h"

#include <QDebug>
#include <QThread>

#include <cerrno>

PrivilegedInstall::PrivilegedInstall(QObject *parent)
    : QObject(parent), runAppleScript(AdministratorScript::run)
{
}

PrivilegedInstall::~PrivilegedInstall()
{
    waitForEnd();
}

void PrivilegedInstall::start(const VerifiedPackage &package, const QString &target,
                              std::function<void()> beforeScript)
{
    // worker stays set until the thread is joined, even if its function has already returned; a
    // start in that gap is ignored without a signal.
    if (worker)
        return;
    PrivilegedInstallScript::Options options;
    options.diskutilImage = diskutilImageSupported(environment);
    options.environment = environment;
    options.requiredSigner = requiredSigner;
    options.cloneCopy = platform::copyToolClones();
    const QString source = PrivilegedInstallScript::script(package, target, options);
    qDebug() << "About to launch the script: '" << source << "'";
    outcomeWanted = true;
    // A fresh token keeps an earlier dropOutcome from stopping this run.
    dropped = CancelToken();
    const CancelToken stop = dropped;
    const quint64 run = ++runs;
    const AppleScriptRunner runner = runAppleScript;
    const EarlierInstallation earlier(earlierInstallation);
    // Settings are captured by value, so setters called later do not affect this run. The raw this
    // stays valid because the destructor joins the thread.
    worker = QThread::create([this, run, runner, source, beforeScript, earlier, stop] {
        // A killed launcher's command may still install: two at once would race over the
        // package, so this one waits for it, within a bound.
        bool waited = false;
        const bool earlierEnded = earlier.waitForEnd(
            [this, &waited](const QList<qint64> &) {
                waited = true;
                Q_EMIT waitingForEarlier(true);
            },
            stop);
        // A run given up meanwhile asks for no password and installs nothing.
        if (stop.isCancelled()) {
            QMetaObject::invokeMethod(
                this, [this, run] { onScriptEnded(run, false, {}, false); }, Qt::QueuedConnection);
            return;
        }
        if (!earlierEnded) {
            QMetaObject::invokeMethod(
                this, [this, run] { onScriptEnded(run, false, {}, true); }, Qt::QueuedConnection);
            return;
        }
        // Sent only after a true; the cancelled and timed-out paths above return without it.
        if (waited)
            Q_EMIT waitingForEarlier(false);
        // The token is not checked again from here: a later dropOutcome changes only which signal
        // is emitted, and the script still runs.
        if (beforeScript)
            beforeScript();
        QVariantMap errorInfo;
        const bool succeeded = runner(source, errorInfo);
        QMetaObject::invokeMethod(
            this,
            [this, run, succeeded, errorInfo] { onScriptEnded(run, succeeded, errorInfo, false); },
            Qt::QueuedConnection);
    });
    worker->start();
}

void PrivilegedInstall::waitForEnd()
{
    if (!worker)
        return;
    // Must not be called from the worker itself, beforeScript included: a thread cannot wait for
    // its own end. The join comes before the delete because destroying a running QThread aborts
    // the program.
    worker->wait();
    delete worker;
    worker = nullptr;
}

void PrivilegedInstall::onScriptEnded(quint64 run, bool succeeded, const QVariantMap &errorInfo,
                                      bool earlierStillRunning)
{
    // If run 1's result is still queued when waitForEnd and a new start make runs 2, it is dropped
    // as 1 != 2. With no new start the numbers match, and the null worker drops it.
    if (run != runs || !worker)
        return;
    // Joining first clears worker, so a slot connected to the signals below can call start again.
    waitForEnd();
    if (!outcomeWanted) {
        qDebug() << "The administrator script ended after the installation was cancelled,"
                 << (succeeded ? "succeeded" : "failed");
        Q_EMIT endedUnwanted();
        return;
    }
    // Tested before the failure text, since errorInfo is empty here and would read as the
    // scripting service not having run.
    if (earlierStillRunning) {
        Q_EMIT ended(false, userText(EarlierInstallation::stillRunningMessage));
        return;
    }
    if (succeeded) {
        qDebug() << "script succeeded";
        Q_EMIT ended(true, QString());
        return;
    }
    qDebug() << "script failed:" << platform::describeAppleScriptError(errorInfo);
    Q_EMIT ended(false, failureText(errorInfo));
}

QString PrivilegedInstall::failureText(const QVariantMap &errorInfo)
{
    if (errorInfo.isEmpty())
        return userText(QT_TRANSLATE_NOOP("Messages", "Installation failed: the system's "
                                                      "scripting service did not run the "
                                                      "installer.<br>%1"),
                        {supportLink()});
    const QVariant number = errorInfo.value(QLatin1String(platform::appleScriptErrorNumberKey));
    const QString scriptMessage =
        errorInfo.value(QLatin1String(platform::appleScriptErrorMessageKey)).toString();
    QString message;
    // A command's exit status arrives as the error number: exit 65 selects packageChangedMessage.
    // For 68 the script's message is the path it was writing.
    if (number.isValid()) {
        const int code = number.toInt();
        if (code == platform::appleScriptUserCanceled)
            message = userText(QT_TRANSLATE_NOOP(
                "Messages", "The administrator password is required to do this."));
        else if (code == PrivilegedInstallScript::packageChangedStatus)
            message = userText(PrivilegedInstallScript::packageChangedMessage);
        else if (code == PrivilegedInstallScript::packageNotSignedStatus)
            message = userText(PrivilegedInstallScript::packageNotSignedMessage);
        else if (code == PrivilegedInstallScript::itemMissingStatus)
            message = userText(PrivilegedInstallScript::itemMissingMessage);
        else if (code == PrivilegedInstallScript::diskFullStatus)
            // The words a full disk gets on the user's side, with the system's own reason.
            message = ioFailureText(scriptMessage.trimmed(), qt_error_string(ENOSPC));
    }
    // Other codes, such as a plain exit 1, show the script's own message; if that is blank, the
    // generic text reads "error 1".
    if (message.isEmpty())
        message = scriptMessage;
    if (!message.trimmed().isEmpty())
        return message;
    // The error number is not for translators: the sentence reads the same with or without.
    return number.isValid()
               ? userText(QT_TRANSLATE_NOOP("Messages", "Installation failed (error %1).<br>%2"),
                          {QString::number(number.toInt()), supportLink()})
               : userText(QT_TRANSLATE_NOOP("Messages", "Installation failed.<br>%1"),
                          {supportLink()});
}
