#pragma once
// The writer thread of a recording track: it makes written-out level files
// durable behind the recording, so that a slow disk's syncs never hold up the
// thread that appends, and seals the track once a flush's syncs are done.
//
// Jobs run one after another in the order submitted: a flush asked for while
// the last one still syncs waits for it (a job still waiting takes in the
// later one's files, and its seal). The syncer touches only the descriptors
// a job names; their owner keeps them open until wait_idle() returned.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "gps/storage/level_record.h"

namespace gps {

class LevelSyncer {
public:
    struct Job {
        Job();
        // Level files to sync (-1: none), in the order levels 9..1, then 0.
        int fds[kTrackLevels];
        // After every sync succeeded: the seal of the levels at seal_sizes
        // (all ten descriptors in seal_fds) written to seal_path.
        bool seal = false;
        int seal_fds[kTrackLevels];
        std::int64_t seal_sizes[kTrackLevels] = {};
        std::string seal_path;
    };
    // What finished jobs came to, merged.
    struct Outcome {
        bool failed[kTrackLevels] = {};  // levels whose sync failed
        bool sealed = false;             // a seal was written; the last one's sizes:
        std::int64_t sealed_sizes[kTrackLevels] = {};
    };

    LevelSyncer() = default;
    // Waits for the work queued, then ends the thread.
    ~LevelSyncer();
    LevelSyncer(const LevelSyncer&) = delete;
    LevelSyncer& operator=(const LevelSyncer&) = delete;

    void submit(const Job& job);
    // Until no job runs or waits.
    void wait_idle();
    // The outcome of the jobs finished since the last call; false when none finished.
    bool take_outcome(Outcome& out);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;  // a job came, or the end
    std::condition_variable idle_;  // a job finished
    std::thread thread_;
    bool has_waiting_ = false;
    Job waiting_;
    bool running_ = false;
    bool stop_ = false;
    bool has_outcome_ = false;
    Outcome outcome_;
};

}  // namespace gps
