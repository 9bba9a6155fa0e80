// The launcher's only window: logo, status line, progress bar and CANCEL. It starts the
// catalogue manager on a worker thread and drives the installer flow from its slots.
#pragma once

#include "products/productmodel.h"
#include "support/canceltoken.h"
#include "support/processrunner.h"
#include "support/systemenvironment.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <future>

struct Product;
class InstallerWindowForm;
class ProductInstaller;
class QThread;

class InstallerWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit InstallerWindow(QWidget *parent = nullptr);
    // environment: the machine the run works on (the web site, the system tools); every
    // object the window makes for the run gets it.
    explicit InstallerWindow(const SystemEnvironment &environment, QWidget *parent = nullptr);
    ~InstallerWindow() override;

    // "-silent" in any letter case, as a whole argument.
    static bool isSilentOption(const QString &argument);
    // The progress bar's value, in thousandths, for a transfer; never below 30.
    static int progressValue(quint64 bytesReceived, quint64 bytesTotal);
    // What the progress bar says to a screen reader for a transfer, in the user's language:
    // "12.0 MB of 50.0 MB downloaded" (sizes in decimal units, as every size the launcher
    // shows); without a total, only what has arrived.
    static QString progressWords(quint64 bytesReceived, quint64 bytesTotal);
    // Where the installer package is downloaded and unpacked.
    static QString installerDownloadFolder();

    // What the process should exit with once the window has closed: 1 after an error box,
    // 0 after success and after the user's own choice (declining, keeping the Depot app
    // open, CANCEL), so that a deployment script can tell a failed install from a good one.
    int exitStatus() const { return endedOnError ? 1 : 0; }

    // How long a window that has not been painted waits before it asks for the catalogue all
    // the same (see requestCatalogue); 100 ms unless set. Setting it restarts the wait.
    void setCatalogueRequestFallback(std::chrono::milliseconds wait);

Q_SIGNALS:
    void requestProductsUpdate();

protected:
    // Closing the window, by CANCEL or by its close button, cancels the installation for good.
    void closeEvent(QCloseEvent *event) override;
    // The first paint of the window sends the catalogue request (see requestCatalogue).
    bool event(QEvent *event) override;

private Q_SLOTS:
    void on_buttonCancel_clicked();
    void on_productInfoDownloaded();
    void on_installerDownloaded(ProductInstaller *obj);
    void on_installFinished(ProductInstaller *obj);
    void on_installErrorOccurred(ProductInstaller *obj, const QString &error);
    void on_productErrorOccurred(const QString &error, bool retry);
    void on_progress(ProductInstaller *obj, quint64 bytesReceived, quint64 bytesTotal);

private:
    void startCatalogueWorker();
    // Asks the manager for the catalogue, once. The request waits for the window's first
    // paint, so that the network and TLS set-up of the worker thread does not compete with the
    // window for the processor while the user waits to see it; a window that is not painted
    // (never shown, or one the system does not draw) asks after the fallback wait.
    void requestCatalogue();
    // Asks before a reinstall of the same version or an install over a newer one; true when
    // the install goes ahead.
    bool confirmInstallOver(const Product &product);
    void showErrorAndClose(const QString &text);
    // Re-enables CANCEL after the administrator script; true (and the window closed) when it
    // was closed while the script ran.
    bool closedDuringInstallation();
    void setProgressWords(const QString &words);

    SystemEnvironment environment;
    bool endedOnError = false;
    // The run's cancel, handed to the catalogue manager and the product installer; cancelled
    // once the window has been closed, after which a signal that arrives starts nothing.
    CancelToken run;
    // A running Depot app quit so that the installation could go ahead.
    bool depotQuitForInstall = false;
    // The window was closed while the administrator script ran: it closes once the script's
    // outcome is in.
    bool closeWhenInstalled = false;

    bool silent = false;
    bool catalogueRequested = false;
    QTimer catalogueRequestFallback;
    // The tools whose answers the run needs later, started beside the catalogue request (the
    // receipt list the catalogue's parse reads, the images an earlier run left attached) and
    // beside the download (the installed Depot's receipt): each answer is waited for where it
    // is needed, so a slow tool holds the run back there as it did when it ran in place.
    void startCatalogueSideLookUps();
    std::shared_future<ToolResult> attachedImagesListing;
    std::future<void> receiptListPreload;
    struct InstalledDepotLookUp
    {
        bool found = false;
        InstalledPackage copy;
    };
    std::future<InstalledDepotLookUp> installedDepotLookUp;
    ProductInstaller *installer = nullptr;
    QThread *workerThread = nullptr;
    QStringList pendingPackageIds;
    InstallerWindowForm *form = nullptr;
};
