// The pages of a database: bytes handed over, or a file read as its pages are asked for.
// The one place that reads from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet4/format.h"

namespace jet4::detail {

// A file is read in blocks of pages into a small cache as they are needed, so the
// memory a database costs does not grow with the file. A page's bytes stay where they
// are while any Use of the image lives; when the last one ends, and between the rows of
// a scan that is the only one, the cache shrinks back to a few blocks. An image is
// used by one thread at a time.
class FileImage {
  public:
    static constexpr std::uint32_t kBlockPages = 8;
    static constexpr std::size_t kBlocksKept = 4;

    FileImage() = default;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    ~FileImage();

    std::size_t size = 0;    // bytes
    std::uint32_t pages = 0; // set once the size is known to be whole pages

    // Page `number`, or Error naming `what` pointed past the end. Only while a Use lives.
    const std::uint8_t* page(std::uint32_t number, const char* what) const;

    // Keeps every page read while it lives.
    class Use {
      public:
        explicit Use(const FileImage& file) : file_(file) { ++file_.uses_; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use();

      private:
        const FileImage& file_;
    };

    // A file's device, inode, size and modification time.
    struct Stamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    // True when `path` names this image's file and the file is as it was when opened.
    bool unchangedAt(const std::string& path) const;

    // A point between two steps of a Use where nothing read so far is held: if no other
    // Use lives, the cache may shrink.
    void settle() const;

  private:
    friend std::shared_ptr<FileImage> readFileImage(const std::string& path);
    friend std::shared_ptr<FileImage> fileImageOf(std::vector<std::uint8_t> bytes);

    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes; // null: not in the cache
        std::uint64_t lastUse = 0;
    };

    const std::uint8_t* readBlock(std::uint32_t block) const;
    void shrink() const;

    std::vector<std::uint8_t> owned_; // bytes handed over
    int fd_ = -1;                     // or the file, open for reading
    std::string path_;
    Stamp stamp_;                                   // the file as opened
    mutable std::vector<Block> blocks_;             // by block number
    mutable std::vector<std::uint32_t> cached_;     // numbers of the blocks held
    mutable std::unique_ptr<std::uint8_t[]> spare_; // a block's memory, to reuse
    mutable std::uint64_t clock_ = 0;
    mutable int uses_ = 0;
};

std::shared_ptr<FileImage> readFileImage(const std::string& path);
std::shared_ptr<FileImage> fileImageOf(std::vector<std::uint8_t> bytes);

} // namespace jet4::detail
