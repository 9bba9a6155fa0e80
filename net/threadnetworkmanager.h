// The HTTP client of the calling thread: one QNetworkAccessManager per thread, created on the
// first call and destroyed when the thread ends. Downloaders on one thread share it. It follows
// the system's proxy settings and gives a proxy that asks for credentials none.
#pragma once

class QNetworkAccessManager;

QNetworkAccessManager *threadNetworkManager();
