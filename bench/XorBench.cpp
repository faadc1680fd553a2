// Throughput of the scrambling routines on one copy block, in bytes per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "format/Header.h"
#include "support/Xor.h"
#include "format/Keystream.h"

namespace {

constexpr int Block = farrowdeck::format::CopyBlockSize;

std::unique_ptr<std::uint8_t[]> filledBlock()
{
    auto block = std::make_unique<std::uint8_t[]>(Block);
    for (int i = 0; i < Block; ++i)
        block[i] = static_cast<std::uint8_t>(i * 31);
    return block;
}

// XorBuffer with a key of the given length, as the routine is called.
void BM_XorBuffer(benchmark::State& state)
{
    auto block = filledBlock();
    const std::string key(static_cast<std::size_t>(state.range(0)), 'k');
    for (auto _ : state) {
        farrowdeck::XorBuffer(block.get(), Block, key);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Block);
}
BENCHMARK(BM_XorBuffer)->Arg(3)->Arg(8)->Arg(255);

// A whole block's keystream precomputed and XORed over the block.
void BM_PayloadKeystreamXor(benchmark::State& state)
{
    auto block = filledBlock();
    auto stream = std::make_unique<std::uint8_t[]>(Block);
    const std::string password = "password";
    farrowdeck::format::buildPayloadKeystream(
        stream.get(), reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
    for (auto _ : state) {
        farrowdeck::xorcore::xorBytes(block.get(), stream.get(), Block);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Block);
}
BENCHMARK(BM_PayloadKeystreamXor);

// What the run and the reader do: a cache-sized pattern of the keystream.
void BM_PayloadPatternXor(benchmark::State& state)
{
    auto block = filledBlock();
    std::uint8_t pattern[farrowdeck::format::PayloadPatternCapacity];
    const std::string password(static_cast<std::size_t>(state.range(0)), 'p');
    const std::size_t length = farrowdeck::format::buildPayloadPattern(
        pattern, reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
    for (auto _ : state) {
        farrowdeck::format::xorPayloadBlock(block.get(), Block, pattern, length);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Block);
}
BENCHMARK(BM_PayloadPatternXor)->Arg(3)->Arg(8)->Arg(255);

// The rule taken literally: one byte at a time with a modulo per key.
void BM_ByteLoopReference(benchmark::State& state)
{
    auto block = filledBlock();
    const std::string password = "password";
    const std::string key = farrowdeck::format::HeaderKey;
    for (auto _ : state) {
        for (int i = 0; i < Block; ++i)
            block[i] ^= static_cast<std::uint8_t>(password[i % password.size()]);
        for (int i = 0; i < Block; ++i)
            block[i] ^= static_cast<std::uint8_t>(key[i % key.size()]);
        benchmark::DoNotOptimize(block.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Block);
}
BENCHMARK(BM_ByteLoopReference);

}  // namespace

BENCHMARK_MAIN();
