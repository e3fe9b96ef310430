/*
 * Runs level-file sync jobs on one background thread, which the first submit starts. submit puts a
 * job into the single waiting slot, merging it with one already there; run takes that job, syncs
 * its files outside the lock, writes the seal only after every sync succeeded, and merges the
 * result into outcome_. wait_idle and the destructor block on idle_ until no job waits or runs.
 * take_outcome hands over the merged result and resets it, and mutex_ guards all the shared flags.
 */
#include "gps/storage/level_syncer.h"

#include "gps/storage/append_read_file.h"
#include "gps/storage/track_seal.h"

namespace gps {

LevelSyncer::Job::Job() {
    for (int l = 0; l < kTrackLevels; ++l) fds[l] = seal_fds[l] = -1;
}

LevelSyncer::~LevelSyncer() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Queued work is drained before stop_ is set, so a job submitted earlier is never dropped.
        idle_.wait(lock, [this] { return !has_waiting_ && !running_; });
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LevelSyncer::submit(const Job& job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (has_waiting_) {
            // One job waits at most: it takes this one's files, and its seal
            // (a later seal covers more).
            for (int l = 0; l < kTrackLevels; ++l)
                if (job.fds[l] >= 0) waiting_.fds[l] = job.fds[l];
            if (job.seal) {
                waiting_.seal = true;
                for (int l = 0; l < kTrackLevels; ++l) {
                    waiting_.seal_fds[l] = job.seal_fds[l];
                    waiting_.seal_sizes[l] = job.seal_sizes[l];
                }
                waiting_.seal_path = job.seal_path;
            }
        } else {
            waiting_ = job;
            has_waiting_ = true;
        }
        // The thread starts lazily, and every later submit reuses it.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void LevelSyncer::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !has_waiting_ && !running_; });
}

bool LevelSyncer::take_outcome(Outcome& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_outcome_) return false;
    out = outcome_;
    outcome_ = Outcome();
    has_outcome_ = false;
    return true;
}

void LevelSyncer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return has_waiting_ || stop_; });
        // Woken by stop_ with no job waiting, the thread returns.
        if (!has_waiting_) return;
        const Job job = waiting_;
        has_waiting_ = false;
        running_ = true;
        lock.unlock();

        Outcome done;
        bool ok = true;
        // The levels that index level 0 first, level 0 last.
        for (int i = 1; i <= kTrackLevels; ++i) {
            // For i=1..9 this gives l=9..1, and i=10 gives l=0, so level 0 is synced after the
            // levels that index it.
            const int l = i % kTrackLevels == 0 ? 0 : kTrackLevels - i;
            if (job.fds[l] < 0) continue;
            if (AppendReadFile::sync_descriptor(job.fds[l]) != 0) {
                done.failed[l] = true;
                ok = false;
            }
        }
        TrackSeal seal;
        // Any failed sync in this job skips the seal.
        if (ok && job.seal && make_seal(job.seal_fds, job.seal_sizes, seal) && write_seal(job.seal_path, seal)) {
            done.sealed = true;
            for (int l = 0; l < kTrackLevels; ++l) done.sealed_sizes[l] = job.seal_sizes[l];
        }

        lock.lock();
        // Failures accumulate across jobs until take_outcome, while the sealed sizes are replaced
        // by the latest sealing job's.
        for (int l = 0; l < kTrackLevels; ++l) outcome_.failed[l] = outcome_.failed[l] || done.failed[l];
        if (done.sealed) {
            outcome_.sealed = true;
            for (int l = 0; l < kTrackLevels; ++l) outcome_.sealed_sizes[l] = done.sealed_sizes[l];
        }
        has_outcome_ = true;
        running_ = false;
        idle_.notify_all();
    }
}

}  // namespace gps
