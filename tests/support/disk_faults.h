#pragma once
// A full disk for the writers that replace files safely: while a FullDisk is
// alive, every replacement can write only `room` bytes of its temporary file
// in all, and none can be committed.
#include <cstdint>
#include <string>

#include "util/replace_file.h"

namespace wrtest {

class FullDisk : public util::DiskFaults {
public:
    explicit FullDisk(uint64_t room = 0) : room_(room) { previous_ = util::set_disk_faults(this); }
    ~FullDisk() override { util::set_disk_faults(previous_); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    std::size_t writable(const std::string&, uint64_t offset, std::size_t n) override {
        if (offset >= room_) return 0;
        return room_ - offset < n ? static_cast<std::size_t>(room_ - offset) : n;
    }
    bool can_commit(const std::string&) override { return false; }

private:
    uint64_t room_;
    util::DiskFaults* previous_ = nullptr;
};

}  // namespace wrtest
