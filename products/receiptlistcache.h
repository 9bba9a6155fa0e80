// The process-wide cache of the package receipt list ("pkgutil --pkgs"): the last list read,
// the mutex that guards it and the time of the last scan on a monotonic clock. A run of scans
// less than 40 s apart reads the list once, whatever the list held: an empty list, or the empty
// output of a tool that failed or hung, is kept as well, so a machine without receipts (or with a
// broken pkgutil) costs one run of the tool per scan series rather than one per product.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

class ReceiptListCache
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds maxIdle{40};

    ReceiptListCache();

    // Called at the start of every scan: drops the list when asked to or when the previous
    // scan is more than maxIdle ago, then notes the time of this scan.
    void age(bool refresh);

    // The lock held for the whole receipt step of a scan.
    std::mutex &mutex() { return m_mutex; }
    // The cached list; when there is none since the last drop, read() supplies it (its result
    // is kept even when empty). Call with mutex() held.
    const std::string &list(const std::function<std::string()> &read);

    // Tests replace the clock; the time of the last scan becomes the new clock's now.
    void setClock(Clock clock);

private:
    std::mutex m_mutex;
    std::string m_text;
    bool m_read = false;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_lastScan;
};

ReceiptListCache &receiptListCache();
