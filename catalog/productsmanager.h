// The catalogue manager. It lives on a worker thread of its own and is reached by queued
// signals; getProduct and allProducts may be called from any thread.
//
// This is the first, minimal form: it answers every request with an error until the
// catalogue fetch is built.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>

class ProductsManager : public QObject
{
    Q_OBJECT
public:
    explicit ProductsManager(QObject *parent = nullptr);

    // Raises the stop flag: work under way ends early and publishes nothing.
    void stop();
    bool isStopped() const { return m_stopped.load(); }

public Q_SLOTS:
    void getProductsFromTheServer();

Q_SIGNALS:
    void finished();
    void errorOccurred(const QString &error, bool retry);

private:
    std::atomic<bool> m_stopped{false};
};

// The one manager of the process; set and cleared by the installer window.
extern ProductsManager *productsManager;
