#include "catalog/productsmanager.h"

ProductsManager *productsManager = nullptr;

ProductsManager::ProductsManager(QObject *parent) : QObject(parent) {}

void ProductsManager::stop()
{
    m_stopped.store(true);
}

void ProductsManager::getProductsFromTheServer()
{
    Q_EMIT errorOccurred(tr("The product catalogue cannot be fetched yet."), false);
}
