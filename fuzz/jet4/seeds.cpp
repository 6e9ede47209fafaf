// Writes the seed corpus of fuzz_jet4: small files made by our writer.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "jet4.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_jet4_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const auto hex = [](std::size_t n) {
        std::string s(n, '0');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = "0123456789ABCDEF"[(i * 7 + i / 3) % 16];
        return s;
    };
    const std::vector<std::pair<const char*, std::vector<jet4::ArticleRow>>> seeds = {
        {"empty", {}},
        {"one", {{1, std::string("蛇"), hex(32)}}},
        {"forms",
         {{2147483647, std::nullopt, std::nullopt},
          {-1, std::string(), hex(62)},
          {0, std::string("abc"), hex(1000)},
          {-2147483647, std::string("被蛇咬,ab"), hex(2039)},
          {7, std::string("café"), hex(9664)}}},
    };
    for (const auto& [name, rows] : seeds) {
        const auto bytes = jet4::writeArticleDatabase(rows, 1);
        std::ofstream(dir / (std::string(name) + ".mdb"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
