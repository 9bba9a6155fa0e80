#include "app/installerwindow.h"

#include "app/darktitlebar.h"
#include "app/depotchannel.h"
#include "app/depotstarter.h"
#include "app/installerwindowform.h"
#include "app/legacymigration.h"
#include "app/statusline.h"
#include "app/styledmessagebox.h"
#include "catalog/productsmanager.h"
#include "install/diskimage.h"
#include "install/earlierinstallation.h"
#include "install/freespace.h"
#include "install/productinstaller.h"
#include "products/installeddetection.h"
#include "products/systemfacts.h"
#include "products/versionnumbers.h"
#include "support/usertext.h"

#include <orlumo/buildconfig.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>
#include <utility>

InstallerWindow::InstallerWindow(QWidget *parent) : InstallerWindow(SystemEnvironment(), parent) {}

InstallerWindow::InstallerWindow(const SystemEnvironment &environment, QWidget *parent)
    : QMainWindow(parent, Qt::Dialog | Qt::WindowTitleHint), environment(environment)
{
    // The flags are final before the styled widgets exist: changing a window's flags later
    // re-parents it, which polishes every child against the style sheets once more.
    applyDarkTitleBar(this, true);
    form = new InstallerWindowForm;
    form->setupForm(this);
    // The same floor as in progressValue, so the first progress report cannot move the bar
    // backwards.
    form->progressBar->setValue(30);

    qDebug() << osVersionText().c_str();
    qDebug() << launcherBundlePath().c_str();
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString &argument : arguments) {
        qDebug() << "argument: " << argument;
        if (isSilentOption(argument))
            silent = true;
    }
    // Comes last because the slots that answer the worker use the form and the silent flag.
    startCatalogueWorker();
}

InstallerWindow::~InstallerWindow()
{
    if (workerThread) {
        // quit() takes effect once the worker is back in its event loop, so the manager is told to
        // stop first; otherwise wait() could block here for as long as its current work lasts.
        if (productsManager)
            productsManager->stop();
        workerThread->quit();
        workerThread->wait();
        workerThread->deleteLater();
    }
    // The manager was deleted as its thread finished. The pointer is shared with other code, such
    // as startDepotApp, which tests it for null.
    productsManager = nullptr;
    delete form;
}

bool InstallerWindow::isSilentOption(const QString &argument)
{
    return argument.compare(QLatin1String("-silent"), Qt::CaseInsensitive) == 0;
}

void InstallerWindow::startCatalogueWorker()
{
    auto *manager = new ProductsManager;
    manager->setSystemEnvironment(environment);
    manager->setCancelToken(run);
    productsManager = manager;
    connect(manager, &ProductsManager::finished, this, &InstallerWindow::on_productInfoDownloaded);
    connect(manager, &ProductsManager::errorOccurred, this,
            &InstallerWindow::on_productErrorOccurred);
    connect(this, &InstallerWindow::requestProductsUpdate, manager,
            &ProductsManager::getProductsFromTheServer);
    workerThread = new QThread(this);
    connect(workerThread, &QThread::finished, manager, &QObject::deleteLater);
    manager->moveToThread(workerThread);
    workerThread->start(QThread::InheritPriority);
    catalogueRequestFallback.setSingleShot(true);
    connect(&catalogueRequestFallback, &QTimer::timeout, this, &InstallerWindow::requestCatalogue);
    catalogueRequestFallback.start(std::chrono::milliseconds(100));
}

void InstallerWindow::setCatalogueRequestFallback(std::chrono::milliseconds wait)
{
    if (!catalogueRequested)
        catalogueRequestFallback.start(wait);
}

void InstallerWindow::requestCatalogue()
{
    // After CANCEL there is nothing to ask for.
    if (catalogueRequested || run.isCancelled())
        return;
    catalogueRequested = true;
    catalogueRequestFallback.stop();
    Q_EMIT requestProductsUpdate();
    startCatalogueSideLookUps();
}

void InstallerWindow::startCatalogueSideLookUps()
{
    // After the first paint, as the request: the tools do not compete with the window for the
    // processor while the user waits to see it. Neither answer depends on the catalogue, and
    // this run holds the download folder alone, so nothing attaches an image of ours meanwhile.
    const SystemEnvironment machine = environment;
    attachedImagesListing =
        std::async(std::launch::async, [machine] { return listAttachedImages(machine); }).share();
    receiptListPreload = std::async(std::launch::async, [machine] { preloadReceiptList(machine); });
}

bool InstallerWindow::event(QEvent *event)
{
    // Queued, so that the request goes once this paint has been drawn and put on screen.
    if (event->type() == QEvent::Paint && !catalogueRequested)
        QMetaObject::invokeMethod(this, &InstallerWindow::requestCatalogue, Qt::QueuedConnection);
    return QMainWindow::event(event);
}

void InstallerWindow::on_buttonCancel_clicked()
{
    close();
}

void InstallerWindow::closeEvent(QCloseEvent *event)
{
    // Stopping the scripting service would not stop root's installer: the window stays until
    // the script has ended, and closes then.
    if (installer && installer->isRunningAdministratorScript()) {
        if (!closeWhenInstalled)
            qDebug() << "The Launcher closes once the installation has ended";
        closeWhenInstalled = true;
        event->ignore();
        return;
    }
    run.cancel();
    if (installer)
        installer->cancel();
    QMainWindow::closeEvent(event);
}

void InstallerWindow::on_productInfoDownloaded()
{
    if (run.isCancelled())
        return;
    const Product product = productsManager->getProduct(depotProductKey);
    if (product.productKey.isEmpty() || latestSuiteDownloadUrls(product).isEmpty()) {
        qDebug() << "Orlumo Depot not found";
        showErrorAndClose(userText(
            QT_TRANSLATE_NOOP("Messages", "Unexpected server response.\nPlease contact %1."),
            {QString::fromUtf8(BuildConfig::supportEmailAddress)}));
        return;
    }

    if (!silent && !confirmInstallOver(product)) {
        close();
        return;
    }

    // Every source of the package, tried in the catalogue's order.
    installer =
        new ProductInstaller(latestSuiteDownloads(product), installerDownloadFolder(), this);
    installer->setSystemEnvironment(environment);
    installer->setCancelToken(run);
    // The package's addresses are judged by where the catalogue that named them came from.
    installer->setReferringUrl(QUrl(productsManager->catalogueUrl()));
    if (attachedImagesListing.valid())
        installer->setAttachedImagesListing(std::exchange(attachedImagesListing, {}));
    connect(installer, &ProductInstaller::installerDownloaded, this,
            &InstallerWindow::on_installerDownloaded);
    connect(installer, &ProductInstaller::finished, this, &InstallerWindow::on_installFinished);
    connect(installer, &ProductInstaller::errorOccurred, this,
            &InstallerWindow::on_installErrorOccurred);
    connect(installer, &ProductInstaller::progress, this, &InstallerWindow::on_progress);
    connect(installer, &ProductInstaller::waitingForEarlierInstallation, this,
            [this](ProductInstaller *, bool waiting) {
                setStatusText(this,
                              waiting ? tr(EarlierInstallation::waitingText) : tr("Installing..."));
            });

    QString error;
    if (!installer->startDownload(error)) {
        showErrorAndClose(userText(
            QT_TRANSLATE_NOOP("Messages", "Failed to download the installer package.\n\n%1"),
            {error}));
        return;
    }
    // Where the Depot is installed decides the target and which running app is asked to quit
    // once the package is in: asked while the package downloads, answered when it is in.
    const SystemEnvironment machine = environment;
    installedDepotLookUp = std::async(std::launch::async, [product, machine] {
        InstalledDepotLookUp lookUp;
        lookUp.found = findInstalledDepot(product, lookUp.copy, machine);
        return lookUp;
    });
}

bool InstallerWindow::confirmInstallOver(const Product &product)
{
    const QString installed = installedVersion(product);
    const qint64 installedNumber = versionNumber(installed);
    const qint64 catalogueNumber = versionNumber(latestSuiteVersion(product));
    // Nothing installed (or nothing readable), or an update: no question.
    if (installedNumber == 0 || installedNumber < catalogueNumber)
        return true;

    // The safe choice is the default and looks recommended (green); the risky one is outlined.
    const bool sameVersion = installedNumber == catalogueNumber;
    // English here, for the log; the box shows them in the user's language. The FORCE text
    // names its button by the caption's own translation, in sentence case.
    const QString text =
        sameVersion
            ? userText(QT_TRANSLATE_NOOP("Messages",
                                         "This version of %2 (v%1) is installed already.\n\nWould "
                                         "you like to re-install it?"),
                       {installed, product.lineName})
            : userText(
                  QT_TRANSLATE_NOOP("Messages",
                                    "A newer version of %2 (v%1) is installed already.\n\n"
                                    "Please uninstall it first and then launch this installer "
                                    "again.\n\nClick \"%3\" button to install over the "
                                    "existing version (not safe)."),
                  {installed, product.lineName, userText(QT_TRANSLATE_NOOP("Messages", "Force"))});
    const QMessageBox::StandardButton answer = StyledMessageBox::showWarning(
        this, QString::fromLatin1(dialogTitle), text,
        {QMessageBox::Yes,
         sameVersion ? userText(QT_TRANSLATE_NOOP("Messages", "YES"))
                     : userText(QT_TRANSLATE_NOOP("Messages", "FORCE")),
         QStringLiteral("NO"),
         sameVersion
             ? userText(QT_TRANSLATE_NOOP("Messages", "Installs this version again"))
             : userText(QT_TRANSLATE_NOOP(
                   "Messages", "Installs this version over the newer one, which is not safe"))},
        {QMessageBox::No,
         sameVersion ? userText(QT_TRANSLATE_NOOP("Messages", "NO"))
                     : userText(QT_TRANSLATE_NOOP("Messages", "CLOSE")),
         QStringLiteral("LOAD"),
         sameVersion ? userText(QT_TRANSLATE_NOOP(
                           "Messages", "Keeps the installed copy and closes the installer"))
                     : userText(QT_TRANSLATE_NOOP(
                           "Messages", "Keeps the newer version and closes the installer"))},
        {}, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

QString InstallerWindow::installerDownloadFolder()
{
    // Qt builds this path from the organization and application names, so they have to be set
    // before the first call.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/Depot");
}

void InstallerWindow::on_installerDownloaded(ProductInstaller *obj)
{
    if (run.isCancelled() || obj->isCancelled())
        return;
    setStatusText(this, tr("Installing..."));
    // An existing installation is updated where it is; a new one goes to the start-up volume.
    QString target = QStringLiteral("/");
    // Only the installed app's own executable is believed on its command channel.
    QString depotBundle;
    const Product depot = productsManager->getProduct(depotProductKey);
    InstalledDepotLookUp installed;
    if (installedDepotLookUp.valid())
        installed = installedDepotLookUp.get();
    else
        installed.found = findInstalledDepot(depot, installed.copy, environment);
    if (installed.found) {
        target = QString::fromStdString(installed.copy.volume);
        depotBundle = environment.filePath(installedDepotBundle(depot, installed.copy));
    }

    const DepotClosing closing = closeRunningDepot(this, depotBundle);
    if (closing == DepotClosing::KeptOpen) {
        close();
        return;
    }
    depotQuitForInstall = closing == DepotClosing::Quit;
    // The waits above process events: CANCEL may have been pressed during them.
    if (run.isCancelled() || obj->isCancelled()) {
        qDebug() << "The Launcher was cancelled before the installation started";
        return;
    }
    setStatusText(this, tr("Installing..."));
    setProgressWords(tr("Installing"));
    // CANCEL cannot stop root's installer once the password is given.
    form->buttonCancel->setEnabled(false);
    obj->launchInstallerLocally(target);
    if (!obj->isRunningAdministratorScript())
        form->buttonCancel->setEnabled(true);
}

bool InstallerWindow::closedDuringInstallation()
{
    form->buttonCancel->setEnabled(true);
    if (!closeWhenInstalled)
        return false;
    close();
    return true;
}

void InstallerWindow::on_installFinished(ProductInstaller *)
{
    if (closedDuringInstallation())
        return;
    if (isMigrationEdition())
        migrateLegacyPackages(pendingPackageIds, [this] { startDepotApp(this, environment); });
    else
        startDepotApp(this, environment);
}

void InstallerWindow::on_installErrorOccurred(ProductInstaller *, const QString &error)
{
    // Closed while the script ran: no box for a user who left, but the exit status tells.
    endedOnError = endedOnError || closeWhenInstalled;
    if (!closedDuringInstallation())
        showErrorAndClose(error);
    // The user had the Depot app open and it quit for an installation that did not happen:
    // it is opened again rather than left closed. The run still ends as failed.
    if (depotQuitForInstall) {
        depotQuitForInstall = false;
        qDebug() << "The installation failed after Orlumo Depot quit for it, opening it again";
        if (!openInstalledDepotApp(environment))
            qDebug() << "Orlumo Depot cannot be found to open it again";
    }
}

// Every error ends the launcher, whether the manager would retry or not.
void InstallerWindow::on_productErrorOccurred(const QString &error, bool)
{
    showErrorAndClose(error);
}

void InstallerWindow::showErrorAndClose(const QString &text)
{
    // After CANCEL the user has no more to hear of a run that is over.
    if (run.isCancelled())
        return;
    endedOnError = true;
    StyledMessageBox::showCritical(this, QString::fromLatin1(dialogTitle), text, closingButton());
    close();
}

int InstallerWindow::progressValue(quint64 bytesReceived, quint64 bytesTotal)
{
    // In thousandths: 50 of 200 bytes give 250. An unknown total of 0 gives infinity, or NaN when
    // nothing has been received either.
    const double value = double(bytesReceived) / double(bytesTotal) * 1000.0;
    // NaN compares false with everything, so it needs the isfinite test; converting it to int
    // would be undefined.
    if (!std::isfinite(value) || value < 31.0)
        return 30;
    // Far above the bar's range, which the bar ignores; kept within int.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    // The fraction is cut off, not rounded: 1 of 3 bytes gives 333.
    return int(value);
}

void InstallerWindow::on_progress(ProductInstaller *, quint64 bytesReceived, quint64 bytesTotal)
{
    form->progressBar->setValue(progressValue(bytesReceived, bytesTotal));
    setProgressWords(progressWords(bytesReceived, bytesTotal));
}

QString InstallerWindow::progressWords(quint64 bytesReceived, quint64 bytesTotal)
{
    // The wording of sizes everywhere in the launcher, the free-space box's too.
    const auto size = [](quint64 bytes) {
        return FreeSpace::formattedSize(qint64(qMin<quint64>(bytes, quint64(INT64_MAX))));
    };
    if (bytesTotal == 0)
        return tr("%1 downloaded").arg(size(bytesReceived));
    return tr("%1 of %2 downloaded").arg(size(bytesReceived), size(bytesTotal));
}

void InstallerWindow::setProgressWords(const QString &words)
{
    InstallerWindowForm::setProgressWords(form->progressBar, words);
}
