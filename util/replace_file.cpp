#include "util/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace util {

namespace {

std::atomic<DiskFaults*> g_faults{nullptr};
DiskFaults g_healthy;

DiskFaults& faults() {
    DiskFaults* f = g_faults.load();
    return f ? *f : g_healthy;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t mode_for(const std::string& target, mode_t create_mode) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return create_mode & ~mask & 07777;
}

void sync_folder(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::size_t DiskFaults::writable(const std::string&, uint64_t, std::size_t n) { return n; }
bool DiskFaults::can_commit(const std::string&) { return true; }

DiskFaults* set_disk_faults(DiskFaults* f) { return g_faults.exchange(f); }

ReplacementFile::ReplacementFile(std::string target, mode_t create_mode) : target_(std::move(target)) {
    if (target_.empty() || target_.back() == '/') {
        fail(EISDIR);
        return;
    }
    std::string name = target_ + kTempInfix + "XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail(errno);
        return;
    }
    temp_ = std::move(name);
    ::fchmod(fd_, mode_for(target_, create_mode));
}

ReplacementFile::~ReplacementFile() {
    if (!done_) abandon();
}

void ReplacementFile::fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool ReplacementFile::write(const void* data, std::size_t n) {
    if (!ok() || done_) return false;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const std::size_t allowed = faults().writable(target_, written_, n);
        if (allowed == 0) {
            fail(ENOSPC);
            return false;
        }
        const ssize_t k = ::write(fd_, p, allowed < n ? allowed : n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            fail(k < 0 ? errno : ENOSPC);
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
        written_ += static_cast<uint64_t>(k);
    }
    return true;
}

bool ReplacementFile::commit(int* keep_descriptor) { return put_in_place(true, keep_descriptor); }

bool ReplacementFile::commit_unsynced() { return put_in_place(false, nullptr); }

bool ReplacementFile::put_in_place(bool durable, int* keep_descriptor) {
    if (keep_descriptor) *keep_descriptor = -1;
    if (done_) return false;
    if (durable && ok() && !faults().can_commit(target_)) fail(ENOSPC);
    if (durable && ok() && ::fsync(fd_) != 0) fail(errno);
    if (!keep_descriptor && fd_ >= 0) {
        if (::close(fd_) != 0) fail(errno);
        fd_ = -1;
    }
    if (ok() && std::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    if (!ok()) {
        abandon();
        return false;
    }
    done_ = true;
    if (durable) sync_folder(target_);
    if (keep_descriptor) {
        *keep_descriptor = fd_;
        fd_ = -1;
    }
    return true;
}

void ReplacementFile::abandon() {
    if (done_) return;
    done_ = true;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    if (error_ == 0) error_ = ECANCELED;
}

bool replace_file(const std::string& target, std::string_view bytes, mode_t create_mode, int* error) {
    ReplacementFile file(target, create_mode);
    const bool ok = file.write(bytes) && file.commit();
    if (error) *error = ok ? 0 : file.error();
    return ok;
}

bool replace_file_unsynced(const std::string& target, std::string_view bytes, mode_t create_mode) {
    ReplacementFile file(target, create_mode);
    return file.write(bytes) && file.commit_unsynced();
}

bool sync_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    sync_folder(path);
    return ok;
}

}  // namespace util
