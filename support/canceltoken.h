// One run's "stop": made by whoever starts the run and handed, by value, to every piece that
// works for it (the download, the unpack thread, the extraction), so that one cancel reaches
// them all and each asks the same question instead of keeping a flag of its own. Copies share
// one state; it can be read and set from any thread. A token, once cancelled, stays cancelled:
// a new run makes a new one.
#pragma once

#include <atomic>
#include <memory>

class CancelToken
{
public:
    // A token of its own, not cancelled.
    CancelToken() : state(std::make_shared<std::atomic<bool>>(false)) {}

    // Cancels the run for every copy of this token.
    void cancel() const { state->store(true, std::memory_order_release); }
    bool isCancelled() const { return state->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> state;
};
