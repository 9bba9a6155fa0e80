// Installs a verified package with administrator rights: builds the administrator command for
// it (PrivilegedInstallScript), runs it through the system's scripting service on a thread of
// its own, so the window keeps painting while the password prompt is up and root's installer
// runs, and turns the service's report into the text the user reads. The outcome comes back as
// a signal on the thread this object lives on. The product installer owns one and decides what
// follows; nothing here touches the download or the unpacker.
#pragma once

#include "install/earlierinstallation.h"
#include "install/verifiedpackage.h"
#include "support/canceltoken.h"
#include "support/systemenvironment.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QThread;

class PrivilegedInstall : public QObject
{
    Q_OBJECT
public:
    // Runs the installation script and blocks until it ends; false with the system's error
    // dictionary in errorInfo (empty when the service gave none). Called on the worker thread.
    // The system's scripting service unless replaced (AdministratorScript::run).
    using AppleScriptRunner = std::function<bool(const QString &source, QVariantMap &errorInfo)>;

    explicit PrivilegedInstall(QObject *parent = nullptr);
    // Waits for a running script without a time limit: root's installer cannot be stopped from
    // here. Its outcome is dropped.
    ~PrivilegedInstall() override;

    // What runs the script; set it before start.
    void setAppleScriptRunner(AppleScriptRunner runner) { runAppleScript = std::move(runner); }
    // Where the installer and disk-image tools are; set it before start.
    void setSystemEnvironment(const SystemEnvironment &environment)
    {
        this->environment = environment;
    }
    // The Developer ID team whose Installer signature the package must carry (empty: not
    // checked).
    void setRequiredSigner(const QString &teamId) { requiredSigner = teamId; }

    // Where an earlier run's administrator command is looked for and how long the worker waits
    // for it before this one's script (EarlierInstallation); set it before start.
    void setEarlierInstallationWait(const EarlierInstallation::Options &options)
    {
        earlierInstallation = options;
    }

    // Starts the command that installs package on the volume target. First, while an earlier
    // run's command still installs, the worker waits for it (waitingForEarlier), and past the
    // bound ends without running the script, with EarlierInstallation's text. beforeScript (may be
    // empty) runs first on the worker thread, ahead of the password prompt. The outcome arrives
    // as ended, or as endedUnwanted after dropOutcome. Does nothing while a script runs.
    void start(const VerifiedPackage &package, const QString &target,
               std::function<void()> beforeScript = {});
    // From start until the outcome is back on this object's thread.
    bool isRunning() const { return worker != nullptr; }
    // The running script's outcome is no longer wanted: when it ends, a log line says how it
    // ended and endedUnwanted follows instead of ended. No effect when nothing runs.
    // A script still waiting for an earlier run's command is not run at all.
    void dropOutcome()
    {
        outcomeWanted = false;
        dropped.cancel();
    }
    // Blocks until a running script has ended; no signal follows for it.
    void waitForEnd();

    // What the user reads for a script that failed with errorInfo (the service's error
    // dictionary, empty when it gave none): the password refused, root's refusals by the
    // command's exit status, the service's own message, or a generic text with the support link.
    static QString failureText(const QVariantMap &errorInfo);

Q_SIGNALS:
    // The script ended; error is empty on success.
    void ended(bool succeeded, const QString &error);
    // The script ended after dropOutcome.
    void endedUnwanted();
    // The worker waits for an earlier run's command that still installs (true), or that
    // command has ended (false). Emitted on the worker thread.
    void waitingForEarlier(bool waiting);

private:
    // earlierStillRunning: the script did not run, as an earlier run's command still did past
    // the bound.
    void onScriptEnded(quint64 run, bool succeeded, const QVariantMap &errorInfo,
                       bool earlierStillRunning);

    AppleScriptRunner runAppleScript;
    SystemEnvironment environment;
    QString requiredSigner;
    EarlierInstallation::Options earlierInstallation;
    // Runs runAppleScript while the script is up; null otherwise.
    QThread *worker = nullptr;
    // Counts the scripts started, so that an outcome queued before waitForEnd is not taken for
    // a later script's.
    quint64 runs = 0;
    bool outcomeWanted = true;
    // Read on the worker thread: cancelled by dropOutcome, made anew by start.
    CancelToken dropped;
};
