// Throughput of the encrypted sets' primitives on one 64 KiB chunk: our
// compact ChaCha20, Poly1305 and the AEAD made of them (what the stubs and
// the Windows programs run) side by side with OpenSSL's AEAD (what the
// Linux programs run); and scrypt at the parameters sets use, both ways.
// Poly1305 and the compact AEAD run twice: with the processor's widest
// Poly1305 and with the portable one-block loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/ChaCha20.h"
#include "support/Crypto.h"
#include "support/Poly1305.h"
#include "support/Scrypt.h"

namespace {

constexpr size_t Chunk = 64 * 1024;
const uint8_t Key[32] = {1, 2, 3};
const uint8_t Nonce[12] = {4, 5, 6};

void BM_CompactChaCha20(benchmark::State& state)
{
    std::vector<uint8_t> data(Chunk, 7);
    for (auto _ : state) {
        farrowdeck::chacha20::xorStream(Key, Nonce, 1, data.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Chunk));
}
BENCHMARK(BM_CompactChaCha20);

void compactPoly1305(benchmark::State& state, bool avx2)
{
    farrowdeck::poly1305::useAvx2(avx2);
    std::vector<uint8_t> data(Chunk, 7);
    uint8_t tag[16];
    for (auto _ : state) {
        farrowdeck::poly1305::State mac;
        farrowdeck::poly1305::begin(&mac, Key);
        farrowdeck::poly1305::add(&mac, data.data(), data.size());
        farrowdeck::poly1305::finish(&mac, tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Chunk));
    farrowdeck::poly1305::useAvx2(true);
}
BENCHMARK_CAPTURE(compactPoly1305, BM_CompactPoly1305, true)->Name("BM_CompactPoly1305");
BENCHMARK_CAPTURE(compactPoly1305, BM_CompactPoly1305Portable, false)->Name("BM_CompactPoly1305Portable");

// The compact AEAD as the stubs compose it: ChaCha20 then Poly1305.
void compactSeal(benchmark::State& state, bool avx2)
{
    farrowdeck::poly1305::useAvx2(avx2);
    std::vector<uint8_t> data(Chunk, 7);
    uint8_t tag[16];
    for (auto _ : state) {
        farrowdeck::chacha20::xorStream(Key, Nonce, 1, data.data(), data.data(), data.size());
        farrowdeck::poly1305::State mac;
        farrowdeck::poly1305::begin(&mac, Key);
        farrowdeck::poly1305::add(&mac, data.data(), data.size());
        farrowdeck::poly1305::finish(&mac, tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Chunk));
    farrowdeck::poly1305::useAvx2(true);
}
BENCHMARK_CAPTURE(compactSeal, BM_CompactSeal, true)->Name("BM_CompactSeal");
BENCHMARK_CAPTURE(compactSeal, BM_CompactSealPortablePoly1305, false)->Name("BM_CompactSealPortablePoly1305");

void BM_LinkedSeal(benchmark::State& state)
{
    std::vector<uint8_t> data(Chunk, 7);
    uint8_t tag[16];
    for (auto _ : state) {
        farrowdeck::crypto::seal(Key, Nonce, nullptr, 0, data.data(), data.size(), data.data(), tag);
        benchmark::DoNotOptimize(tag);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Chunk));
}
BENCHMARK(BM_LinkedSeal);

void BM_CompactScrypt(benchmark::State& state)
{
    const uint64_t n = uint64_t{1} << 17;
    std::vector<uint8_t> work(farrowdeck::scrypt::workLength(n, 8, 1));
    uint8_t out[32];
    for (auto _ : state) {
        farrowdeck::scrypt::derive(Key, sizeof Key, Nonce, sizeof Nonce, n, 8, 1, work.data(), out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CompactScrypt)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LinkedScrypt(benchmark::State& state)
{
    uint8_t out[32];
    for (auto _ : state) {
        farrowdeck::crypto::scrypt(Key, sizeof Key, Nonce, sizeof Nonce, uint64_t{1} << 17, 8, 1, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_LinkedScrypt)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
