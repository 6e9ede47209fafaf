// The whole file in memory, and the one place that reads it from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format.h"

namespace jet4::detail {

// Memory to read a file into: the heap for a small file, whole 2 MiB blocks that may
// get huge pages for a large one.
class ReadBuffer {
  public:
    ReadBuffer() = default;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer();
    std::uint8_t* allocate(std::size_t size);

  private:
    std::uint8_t* mapHuge(std::size_t size);
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint8_t* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
};

// A vector handed over, or a buffer read from a file. `pages` is set once the file is
// known to be whole pages.
struct FileImage {
    std::vector<std::uint8_t> owned;
    ReadBuffer raw;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint32_t pages = 0;

    // Page `number`, or Error naming `what` pointed past the end.
    const std::uint8_t* page(std::uint32_t number, const char* what) const;
};

std::shared_ptr<FileImage> readFileImage(const std::string& path);
std::shared_ptr<FileImage> fileImageOf(std::vector<std::uint8_t> bytes);

} // namespace jet4::detail
