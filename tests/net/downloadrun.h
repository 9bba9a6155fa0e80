// One download under test: the downloader with spies on its signals and the means to wait for
// its end. Retry pauses are shortened unless a test asks for the real ones, and so is the
// transfer time-out.
#pragma once

#include "net/filedownloader.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Reproducible bytes that compress badly, like a package.
inline QByteArray randomBytes(qsizetype size, quint32 seed = 7)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

struct DownloadRun
{
    explicit DownloadRun(double retryPauseScale = 0.001)
        : downloader(std::make_unique<FileDownloader>()),
          finished(downloader.get(), &FileDownloader::finished),
          errors(downloader.get(), &FileDownloader::errorOccurred),
          progress(downloader.get(), &FileDownloader::downloadProgress),
          transfer(downloader.get(), &FileDownloader::transferProgress)
    {
        downloader->setRetryPauseScale(retryPauseScale);
        downloader->setTransferTimeout(transferTimeoutMs);
    }

    static constexpr int transferTimeoutMs = 600;

    // Waits until finished or errorOccurred was emitted; false on time-out.
    bool waitForEnd(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this]() { return finished.count() + errors.count() > 0; },
                               timeoutMs);
    }

    QString error() const { return errors.isEmpty() ? QString() : errors.first().at(1).toString(); }
    bool retryFlag() const { return !errors.isEmpty() && errors.first().at(2).toBool(); }
    // The last downloadProgress (or transferProgress) as (received, total).
    static QPair<qulonglong, qulonglong> last(const QSignalSpy &spy)
    {
        if (spy.isEmpty())
            return {0, 0};
        const QList<QVariant> &report = spy.last();
        return {report.at(1).toULongLong(), report.at(2).toULongLong()};
    }
    QPair<qulonglong, qulonglong> lastProgress() const { return last(progress); }

    std::unique_ptr<FileDownloader> downloader;
    QSignalSpy finished;
    QSignalSpy errors;
    QSignalSpy progress;
    QSignalSpy transfer;
};
