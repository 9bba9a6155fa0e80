/*
 * Keeps one tool output between scans: age() decides whether it is dropped, and list() refills it
 * under the lock the caller holds.
 */
#include "products/receiptlistcache.h"

#include <utility>

ReceiptListCache::ReceiptListCache()
    : m_clock([] { return std::chrono::steady_clock::now(); }), m_lastScan(m_clock())
{
}

// Must not be called with mutex() held, since it locks the same non-recursive mutex. Each scan
// restarts the idle time: scans at 0, 30 and 60 s share one list.
void ReceiptListCache::age(bool refresh)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = m_clock();
    if (refresh || now - m_lastScan > maxIdle) {
        m_text.clear();
        m_read = false;
    }
    m_lastScan = now;
}

const std::string &ReceiptListCache::list(const std::function<std::string()> &read)
{
    if (!m_read) {
        m_text = read();
        m_read = true;
    }
    return m_text;
}

void ReceiptListCache::setClock(Clock clock)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
    m_lastScan = m_clock();
}

ReceiptListCache &receiptListCache()
{
    // Made at start-up, so the first scan's age counts from the program's start.
    static ReceiptListCache cache;
    return cache;
}

namespace {
[[maybe_unused]] const ReceiptListCache &g_madeAtStart = receiptListCache();
} // namespace
