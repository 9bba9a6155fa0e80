#include "app/installerwindow.h"

#include "app/installerwindowform.h"
#include "app/styledmessagebox.h"
#include "catalog/productsmanager.h"
#include "platform/titlebar.h"
#include "products/systemfacts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProgressBar>
#include <QThread>

#include <cmath>
#include <limits>

InstallerWindow::InstallerWindow(QWidget *parent) : QMainWindow(parent)
{
    form = new InstallerWindowForm;
    form->setupForm(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    applyDarkTitleBar(this, true);
    form->progressBar->setValue(30);

    qDebug() << osVersionText().c_str();
    qDebug() << launcherBundlePath().c_str();
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString &argument : arguments) {
        qDebug() << "argument: " << argument;
        if (isSilentOption(argument))
            silent = true;
    }
    startCatalogueWorker();
}

InstallerWindow::~InstallerWindow()
{
    if (workerThread) {
        if (productsManager)
            productsManager->stop();
        workerThread->quit();
        workerThread->wait();
        workerThread->deleteLater();
    }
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
    Q_EMIT requestProductsUpdate();
}

void InstallerWindow::on_buttonCancel_clicked()
{
    close();
}

void InstallerWindow::on_productInfoDownloaded() {}

void InstallerWindow::on_installerDownloaded(ProductInstaller *) {}

void InstallerWindow::on_installFinished(ProductInstaller *) {}

void InstallerWindow::on_installErrorOccurred(ProductInstaller *, const QString &error)
{
    showErrorAndClose(error);
}

// Every error ends the launcher, whether the manager would retry or not.
void InstallerWindow::on_productErrorOccurred(const QString &error, bool)
{
    showErrorAndClose(error);
}

void InstallerWindow::showErrorAndClose(const QString &text)
{
    StyledMessageBox::showCritical(this, QString::fromLatin1(dialogTitle), text,
                                   {QMessageBox::Close, QStringLiteral("CLOSE")});
    close();
}

int InstallerWindow::progressValue(quint64 bytesReceived, quint64 bytesTotal)
{
    const double value = double(bytesReceived) / double(bytesTotal) * 1000.0;
    if (!std::isfinite(value) || value < 31.0)
        return 30;
    // Far above the bar's range, which the bar ignores; kept within int.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(value);
}

void InstallerWindow::on_progress(ProductInstaller *, quint64 bytesReceived, quint64 bytesTotal)
{
    form->progressBar->setValue(progressValue(bytesReceived, bytesTotal));
}
