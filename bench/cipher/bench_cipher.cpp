// DesDecryptHex against OpenSSL's DES-ECB on the longest body the dictionary allows:
// 9,664 hex digits, 4,832 bytes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <random>

#include "bench/RatioReporter.h"
#include "cipher/Unit_DESCrypt.h"
#include "store/ArticleKey.h"
#include "tools/encipher/DesEncipher.h"

namespace {

struct Body {
    std::string plain;
    std::string hex;
    std::string cipher;
    Body() {
        std::mt19937 rng(2013);
        plain.resize(4832);
        for (auto& c : plain)
            c = static_cast<char>(1 + rng() % 255);
        hex = DesEncryptHex(plain, kDefaultArticleKey);
        for (std::size_t i = 0; i < hex.size(); i += 2)
            cipher.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
};
const Body& body() {
    static const Body b;
    return b;
}

void DesDecryptHex_9664_digits(benchmark::State& state) {
    const Body& b = body();
    for (auto _ : state) {
        std::string plain = DesDecryptHex(b.hex, kDefaultArticleKey);
        benchmark::DoNotOptimize(plain);
        if (plain.size() != b.plain.size()) state.SkipWithError("wrong plain text");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.cipher.size()));
}

void OpenSSL_DES_ECB_4832_bytes(benchmark::State& state) {
    const Body& b = body();
    const auto folded = DesFoldKey(kDefaultArticleKey);
    std::string out(b.cipher.size(), '\0');
    for (auto _ : state) {
        DES_cblock key;
        std::copy(folded.begin(), folded.end(), key);
        DES_key_schedule schedule;
        DES_set_key_unchecked(&key, &schedule);
        for (std::size_t i = 0; i < b.cipher.size(); i += 8)
            DES_ecb_encrypt(
                reinterpret_cast<const_DES_cblock*>(const_cast<char*>(b.cipher.data() + i)),
                reinterpret_cast<DES_cblock*>(out.data() + i), &schedule, DES_DECRYPT);
        benchmark::DoNotOptimize(out);
    }
    if (out != b.plain) state.SkipWithError("OpenSSL disagrees");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.cipher.size()));
}

BENCHMARK(DesDecryptHex_9664_digits);
BENCHMARK(OpenSSL_DES_ECB_4832_bytes);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printGoal("DesDecryptHex throughput / OpenSSL DES-ECB throughput",
                       reporter.speedup("DesDecryptHex_9664_digits", "OpenSSL_DES_ECB_4832_bytes"),
                       0.125);
    benchmark::Shutdown();
    return 0;
}
