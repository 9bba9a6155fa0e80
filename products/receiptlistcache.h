// The process-wide cache of the package receipt list ("pkgutil --pkgs"): the last list read,
// the mutex that guards it and the time of the last scan on a monotonic clock. A run of scans
// less than 40 s apart reads the list once.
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

    // The lock held for the whole receipt step of a scan, and the list it guards.
    std::mutex &mutex() { return m_mutex; }
    std::string &text() { return m_text; }

    // Tests replace the clock; the time of the last scan becomes the new clock's now.
    void setClock(Clock clock);

private:
    std::mutex m_mutex;
    std::string m_text;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_lastScan;
};

ReceiptListCache &receiptListCache();
