// Reading a file's pages: the POSIX calls of the library live here alone.
#include "jet4/file_image.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "jet4/bytes.h"
#include "jet4/format.h"

namespace jet4::detail {

namespace {

FileImage::Stamp stampOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

} // namespace

namespace {
constexpr std::size_t kBlockBytes = FileImage::kBlockPages * format::kPageSize;
}

FileImage::~FileImage() {
    if (fd_ >= 0) ::close(fd_);
}

FileImage::Use::~Use() {
    if (--file_.uses_ == 0) file_.shrink();
}

void FileImage::settle() const {
    if (uses_ == 1) shrink();
}

const std::uint8_t* FileImage::page(std::uint32_t number, const char* what) const {
    // A page handed out must not move while it is in use; a read outside any Use would
    // have no such promise.
    if (uses_ == 0) throw std::logic_error("jet4: a page was read outside a use of its file");
    if (number >= pages)
        fail(std::string(what) + " points at page " + std::to_string(number) +
             ", past the end of the file (" + std::to_string(pages) + " pages)");
    const std::size_t offset = static_cast<std::size_t>(number) * format::kPageSize;
    if (fd_ < 0) return owned_.data() + offset;
    const std::uint32_t block = number / kBlockPages;
    Block& b = blocks_[block];
    const std::uint8_t* bytes = b.bytes ? b.bytes.get() : readBlock(block);
    b.lastUse = ++clock_;
    return bytes + (offset - static_cast<std::size_t>(block) * kBlockBytes);
}

// Reads one block whole; a file that has become shorter since it was opened is damage
// like any other.
const std::uint8_t* FileImage::readBlock(std::uint32_t block) const {
    const std::size_t offset = static_cast<std::size_t>(block) * kBlockBytes;
    const std::size_t length = std::min(kBlockBytes, size - offset);
    std::unique_ptr<std::uint8_t[]> bytes =
        spare_ ? std::move(spare_) : std::make_unique_for_overwrite<std::uint8_t[]>(kBlockBytes);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n =
            ::pread(fd_, bytes.get() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot read '" + path_ + "' at byte " + std::to_string(offset + got));
        got += static_cast<std::size_t>(n);
    }
    cached_.push_back(block);
    blocks_[block].bytes = std::move(bytes);
    return blocks_[block].bytes.get();
}

// Lets the least recently used blocks go, down to kBlocksKept; one block's memory is
// kept for the next read.
void FileImage::shrink() const {
    while (cached_.size() > kBlocksKept) {
        const auto oldest =
            std::min_element(cached_.begin(), cached_.end(), [&](std::uint32_t a, std::uint32_t b) {
                return blocks_[a].lastUse < blocks_[b].lastUse;
            });
        Block& b = blocks_[*oldest];
        if (!spare_) spare_ = std::move(b.bytes);
        b.bytes.reset();
        *oldest = cached_.back();
        cached_.pop_back();
    }
}

bool FileImage::unchangedAt(const std::string& path) const {
    if (fd_ < 0) return false;
    struct stat now {};
    struct stat named {};
    return ::fstat(fd_, &now) == 0 && stampOf(now) == stamp_ && ::stat(path.c_str(), &named) == 0 &&
           stampOf(named) == stamp_;
}

// O_NONBLOCK: opening a FIFO would otherwise wait for a writer; regular files read as
// usual. The file stays open while the image lives.
std::shared_ptr<FileImage> readFileImage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail("cannot open '" + path + "': " + std::generic_category().message(errno));
    auto file = std::make_shared<FileImage>();
    file->fd_ = fd;
    file->path_ = path;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        fail("'" + path + "' is not a readable file");
    // Checked before anything is sized by it.
    if (static_cast<std::uint64_t>(info.st_size) > format::kLargestFile)
        fail("'" + path + "' is larger than a Jet 4 database can be (" +
             std::to_string(info.st_size) + " bytes)");
    file->size = static_cast<std::size_t>(info.st_size);
    file->stamp_ = stampOf(info);
    file->blocks_.resize((file->size + kBlockBytes - 1) / kBlockBytes);
    return file;
}

std::shared_ptr<FileImage> fileImageOf(std::vector<std::uint8_t> bytes) {
    auto file = std::make_shared<FileImage>();
    file->owned_ = std::move(bytes);
    file->size = file->owned_.size();
    return file;
}

} // namespace jet4::detail
