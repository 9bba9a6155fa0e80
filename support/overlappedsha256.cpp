#include "support/overlappedsha256.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct OverlappedSha256::Shared
{
    struct FreeBlock
    {
        void operator()(char *block) const { std::free(block); }
    };

    std::mutex mutex;
    // To the thread: a block was queued, or the object goes.
    std::condition_variable work;
    // To the caller: a block came free.
    std::condition_variable done;
    // Made as they are first needed, so that a short message never takes the whole set.
    std::vector<std::unique_ptr<char, FreeBlock>> blocks;
    std::vector<int> idle;
    // Filled blocks in message order: index and byte count.
    std::deque<std::pair<int, qint64>> queued;
    bool hashing = false;
    bool stopping = false;
    // Touched by the thread only while it hashes a block, and by the caller only when the thread
    // has nothing queued and nothing in hand.
    Sha256 hash;
    std::thread thread;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return stopping || !queued.empty(); });
            if (queued.empty())
                return;
            const auto [index, count] = queued.front();
            queued.pop_front();
            hashing = true;
            // Read under the lock: the caller may grow the set meanwhile, which moves the
            // vector's entries (the blocks themselves stay where they are).
            const char *block = blocks[size_t(index)].get();
            lock.unlock();
            hash.addData(block, count);
            lock.lock();
            hashing = false;
            idle.push_back(index);
            done.notify_all();
        }
    }
};

OverlappedSha256::OverlappedSha256() : shared(std::make_unique<Shared>()) {}

OverlappedSha256::~OverlappedSha256()
{
    {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->stopping = true;
    }
    shared->work.notify_all();
    if (shared->thread.joinable())
        shared->thread.join();
}

char *OverlappedSha256::space(qint64 &room)
{
    if (filling < 0) {
        std::unique_lock<std::mutex> lock(shared->mutex);
        if (shared->idle.empty() && shared->blocks.size() < size_t(blockCount)) {
            shared->blocks.emplace_back(
                static_cast<char *>(std::aligned_alloc(blockAlignment, blockSize)));
            shared->idle.push_back(int(shared->blocks.size()) - 1);
        }
        shared->done.wait(lock, [this] { return !shared->idle.empty(); });
        filling = shared->idle.back();
        shared->idle.pop_back();
        filled = 0;
    }
    room = blockSize - filled;
    return shared->blocks[size_t(filling)].get() + filled;
}

void OverlappedSha256::commit(qint64 count)
{
    if (filling < 0 || count <= 0)
        return;
    filled += std::min(count, blockSize - filled);
    if (filled == blockSize)
        handOn();
}

void OverlappedSha256::addData(const char *data, qint64 size)
{
    while (size > 0) {
        qint64 room = 0;
        char *into = space(room);
        const qint64 count = std::min(room, size);
        std::memcpy(into, data, size_t(count));
        commit(count);
        data += count;
        size -= count;
    }
}

void OverlappedSha256::handOn()
{
    if (filling < 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        if (filled == 0)
            shared->idle.push_back(filling);
        else
            shared->queued.emplace_back(filling, filled);
        if (filled != 0 && !shared->thread.joinable())
            shared->thread = std::thread([s = shared.get()] { s->run(); });
    }
    filling = -1;
    filled = 0;
    shared->work.notify_one();
}

QByteArray OverlappedSha256::hexResult()
{
    if (filling >= 0 && !shared->thread.joinable()) {
        // Nothing has gone to the thread: a message shorter than a block is hashed here,
        // without starting one.
        shared->hash.addData(shared->blocks[size_t(filling)].get(), filled);
        shared->idle.push_back(filling);
        filling = -1;
        filled = 0;
        return shared->hash.hexResult();
    }
    handOn();
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->done.wait(lock, [this] { return shared->queued.empty() && !shared->hashing; });
    return shared->hash.hexResult();
}
