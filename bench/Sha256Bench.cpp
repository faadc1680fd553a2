// SHA-256 throughput: one stream against two hashed together, with the
// portable block function, the SHA extensions and OpenSSL, over two
// 1 MiB buffers (bytes per second count both streams). The two-stream
// compact hashing is what the programs use for a pair where it beats
// OpenSSL hashing the two one after the other.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/Sha256.h"
#include "support/Sha256Pair.h"

namespace {

using namespace farrowdeck;

constexpr std::size_t Length = 1 << 20;

struct Buffers {
    std::vector<std::uint8_t> first = std::vector<std::uint8_t>(Length);
    std::vector<std::uint8_t> second = std::vector<std::uint8_t>(Length);
    Buffers()
    {
        for (std::size_t i = 0; i < Length; ++i) {
            first[i] = static_cast<std::uint8_t>(i * 31 + 7);
            second[i] = static_cast<std::uint8_t>(i * 17 + 3);
        }
    }
};

// Chooses the block function; false when the processor lacks the one asked.
bool chooseEngine(benchmark::State& state, bool shaExtensions)
{
    if (sha256::useShaExtensions(shaExtensions) != shaExtensions) {
        state.SkipWithError("no SHA extensions on this processor");
        return false;
    }
    return true;
}

// The two streams one after the other, each with add().
void BM_CompactOneStream(benchmark::State& state)
{
    if (!chooseEngine(state, state.range(0) != 0))
        return;
    Buffers buffers;
    sha256::State first, second;
    sha256::begin(&first);
    sha256::begin(&second);
    for (auto _ : state) {
        sha256::add(&first, buffers.first.data(), Length);
        sha256::add(&second, buffers.second.data(), Length);
        benchmark::DoNotOptimize(first.h[0] + second.h[0]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * Length));
    sha256::useShaExtensions(true);
}
BENCHMARK(BM_CompactOneStream)->ArgName("shani")->Arg(0)->Arg(1);

// The two streams together, with addPair(); the first a few bytes into a
// block, as a set file's stream is behind the stub and the header.
void BM_CompactTwoStreams(benchmark::State& state)
{
    if (!chooseEngine(state, state.range(0) != 0))
        return;
    Buffers buffers;
    sha256::State first, second;
    sha256::begin(&first);
    sha256::begin(&second);
    sha256::add(&first, buffers.first.data(), 13);
    for (auto _ : state) {
        sha256::addPair(&first, buffers.first.data(), Length, &second, buffers.second.data(), Length);
        benchmark::DoNotOptimize(first.h[0] + second.h[0]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * Length));
    sha256::useShaExtensions(true);
}
BENCHMARK(BM_CompactTwoStreams)->ArgName("shani")->Arg(0)->Arg(1);

// OpenSSL's SHA-256, the two streams one after the other.
void BM_OpenSslOneStream(benchmark::State& state)
{
    Buffers buffers;
    EVP_MD_CTX* first = EVP_MD_CTX_new();
    EVP_MD_CTX* second = EVP_MD_CTX_new();
    if (!first || !second || EVP_DigestInit_ex(first, EVP_sha256(), nullptr) != 1 ||
        EVP_DigestInit_ex(second, EVP_sha256(), nullptr) != 1)
        std::abort();
    for (auto _ : state) {
        EVP_DigestUpdate(first, buffers.first.data(), Length);
        EVP_DigestUpdate(second, buffers.second.data(), Length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * Length));
    EVP_MD_CTX_free(first);
    EVP_MD_CTX_free(second);
}
BENCHMARK(BM_OpenSslOneStream);

#ifdef FARROWDECK_SHA256_SHANI
// What two streams can gain at most on this processor: the SHA extensions'
// round instruction in `chains` independent chains. With one chain each
// instruction waits for the one before (its latency); with more the
// processor overlaps them until its throughput is the limit. The counter
// is round instructions per second; two chains over one is the most that
// hashing two streams together can win over one after the other.
template <int Chains>
__attribute__((target("sha,sse4.1"))) void roundChains(benchmark::State& state)
{
    __m128i abef[Chains], cdgh[Chains];
    const __m128i message = _mm_set1_epi32(0x5be0cd19);
    for (int i = 0; i < Chains; ++i) {
        abef[i] = _mm_set1_epi32(i + 1);
        cdgh[i] = _mm_set1_epi32(i + 9);
    }
    constexpr int Steps = 1024;
    for (auto _ : state) {
        for (int step = 0; step < Steps; ++step) {
            for (int i = 0; i < Chains; ++i) {
                cdgh[i] = _mm_sha256rnds2_epu32(cdgh[i], abef[i], message);
                abef[i] = _mm_sha256rnds2_epu32(abef[i], cdgh[i], message);
            }
        }
        for (int i = 0; i < Chains; ++i)
            benchmark::DoNotOptimize(abef[i]);
    }
    state.counters["rounds/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * Steps * 2 * Chains,
                                                    benchmark::Counter::kIsRate);
}

void BM_RoundInstructionChains(benchmark::State& state)
{
    if (!sha256::useShaExtensions(true)) {
        state.SkipWithError("no SHA extensions on this processor");
        return;
    }
    switch (state.range(0)) {
    case 1:
        roundChains<1>(state);
        break;
    case 2:
        roundChains<2>(state);
        break;
    default:
        roundChains<4>(state);
        break;
    }
}
BENCHMARK(BM_RoundInstructionChains)->ArgName("chains")->Arg(1)->Arg(2)->Arg(4);
#endif

}  // namespace

BENCHMARK_MAIN();
