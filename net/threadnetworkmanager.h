// The HTTP client of the calling thread: one QNetworkAccessManager per thread, created on the
// first call and destroyed when the thread ends. Downloaders on one thread share it.
#pragma once

class QNetworkAccessManager;

QNetworkAccessManager *threadNetworkManager();
