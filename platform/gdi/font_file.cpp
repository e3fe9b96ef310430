/*
 * Keeps one read-only mapping per path in a process-wide, mutex-guarded table of weak references.
 * A live mapping is handed out again; an absent or expired one is mapped afresh, and FontFile's
 * destructor unmaps it when the last holder lets go.
 */
#include "platform/gdi/font_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace plat::gdi_detail {

FontFile::~FontFile() { munmap(const_cast<void*>(data_), size_); }

std::shared_ptr<const FontFile> map_font_file(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<const FontFile>> mapped;
    std::lock_guard<std::mutex> hold(lock);
    auto it = mapped.find(path);
    if (it != mapped.end()) {
        if (auto file = it->second.lock()) return file;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* data = MAP_FAILED;
    // Only non-empty regular files are mapped, since a zero-length mapping fails.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (data == MAP_FAILED) return nullptr;
    auto file = std::make_shared<const FontFile>(data, static_cast<std::size_t>(st.st_size));
    mapped[path] = file;
    return file;
}

}  // namespace plat::gdi_detail
