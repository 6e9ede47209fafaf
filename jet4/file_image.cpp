// Reading a file into memory: the POSIX calls of the library live here alone.
#include "file_image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bytes.h"
#include "format.h"

namespace jet4::detail {

namespace {
constexpr std::size_t kHuge = std::size_t{2} << 20;
}

ReadBuffer::~ReadBuffer() {
    if (mapped_) ::munmap(mapped_, mappedSize_);
}

// A few megabytes of fresh 4 KiB pages cost more to fault in than the read itself
// (about 15 ms for the 4 MB dictionary, against under 1 ms), so a large buffer is an
// anonymous mapping in whole 2 MiB blocks that may get huge pages; the last block's
// unused part is the price.
std::uint8_t* ReadBuffer::allocate(std::size_t size) {
    if (size >= kHuge / 2 && size <= SIZE_MAX - 2 * kHuge)
        if (std::uint8_t* mapped = mapHuge(size)) return mapped;
    heap_.reset(new std::uint8_t[size ? size : 1]);
    return heap_.get();
}

std::uint8_t* ReadBuffer::mapHuge(std::size_t size) {
#ifdef MADV_HUGEPAGE
    const std::size_t length = (size + kHuge - 1) / kHuge * kHuge;
    const std::size_t reserve = length + kHuge;
    void* base =
        ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    // Keep the 2 MiB-aligned part only.
    auto* start = static_cast<std::uint8_t*>(base);
    auto* aligned = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) / kHuge * kHuge);
    const auto head = static_cast<std::size_t>(aligned - start);
    if (head) ::munmap(start, head);
    if (reserve - head > length) ::munmap(aligned + length, reserve - head - length);
    ::madvise(aligned, length, MADV_HUGEPAGE); // a hint only
    mapped_ = aligned;
    mappedSize_ = length;
    return aligned;
#else
    (void)size;
    return nullptr;
#endif
}

const std::uint8_t* FileImage::page(std::uint32_t number, const char* what) const {
    if (number >= pages)
        fail(std::string(what) + " points at page " + std::to_string(number) +
             ", past the end of the file (" + std::to_string(pages) + " pages)");
    return data + static_cast<std::size_t>(number) * format::kPageSize;
}

// POSIX reads into an uninitialised buffer: a large file costs one copy, no more.
// O_NONBLOCK: opening a FIFO would otherwise wait for a writer; regular files read as
// usual.
std::shared_ptr<FileImage> readFileImage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail("cannot open '" + path + "': " + std::strerror(errno));
    auto file = std::make_shared<FileImage>();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fail("'" + path + "' is not a readable file");
    }
    // Checked before reading, so a huge file costs neither the time nor the memory.
    if (static_cast<std::uint64_t>(info.st_size) > format::kLargestFile) {
        ::close(fd);
        fail("'" + path + "' is larger than a Jet 4 database can be (" +
             std::to_string(info.st_size) + " bytes)");
    }
    file->size = static_cast<std::size_t>(info.st_size);
    std::uint8_t* buffer = file->raw.allocate(file->size);
    std::size_t got = 0;
    while (got < file->size) {
        const ssize_t n = ::read(fd, buffer + got, file->size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            fail("cannot read '" + path + "'");
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    file->data = buffer;
    return file;
}

std::shared_ptr<FileImage> fileImageOf(std::vector<std::uint8_t> bytes) {
    auto file = std::make_shared<FileImage>();
    file->owned = std::move(bytes);
    file->data = file->owned.data();
    file->size = file->owned.size();
    return file;
}

} // namespace jet4::detail
