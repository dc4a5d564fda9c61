/*
 * Registers Google Benchmark cases that each time one piece of work in isolation: a block through
 * the project's MD5 context, its one-lane and two-lane compressions, OpenSSL's MD5_Transform,
 * HMAC-MD5, chainHash, and Password with all classes or digits only. Every case builds its inputs
 * outside the timed loop and hands each result to DoNotOptimize, so the work is kept. The block
 * uses the same i*7 pattern as the alternating benchmark.
 */
#include <benchmark/benchmark.h>

// MD5_Transform is the one OpenSSL call that runs exactly one compression.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <array>

#include "chain_hash.h"
#include "hmac_md5.h"
#include "md5.h"
#include "quenvale/password.h"

namespace {

using namespace quenvale;

constexpr std::array<std::uint8_t, 18> origin = {'m', 'y', ' ', 'm', 'a', 's', 't', 'e', 'r',
                                                 ' ', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
constexpr std::array<std::uint8_t, 10> scene = {'g', 'i', 't', 'h', 'u', 'b', '.', 'c', 'o', 'm'};

// 64 bytes of i*7 truncated to 8 bits, the size of one MD5 block.
std::array<std::uint8_t, 64> block() {
    std::array<std::uint8_t, 64> b;
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    return b;
}

// One compression: a whole block into a context holding nothing buffered.
void Md5OneBlock(benchmark::State& state) {
    const auto b = block();
    Md5Context ctx;
    md5Init(ctx);
    for (auto _ : state) {
        md5Update(ctx, b);
        benchmark::DoNotOptimize(ctx.state);
    }
}
BENCHMARK(Md5OneBlock);

// The compressions alone, one lane and two, on states that carry over from
// one iteration to the next as in a chain.
void Md5CompressOneLane(benchmark::State& state) {
    const auto b = block();
    Md5State s = md5InitialState;
    for (auto _ : state) {
        md5Compress(s, b);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(Md5CompressOneLane);

void Md5CompressTwoLanes(benchmark::State& state) {
    const auto b = block();
    Md5State s0 = md5InitialState, s1 = md5InitialState;
    // One flipped bit keeps the two lanes from computing identical states.
    s1[0] ^= 1;
    for (auto _ : state) {
        md5Compress2(s0, b, s1, b);
        benchmark::DoNotOptimize(s0);
        benchmark::DoNotOptimize(s1);
    }
}
BENCHMARK(Md5CompressTwoLanes);

void OpensslMd5OneBlock(benchmark::State& state) {
    const auto b = block();
    MD5_CTX ctx;
    MD5_Init(&ctx);
    for (auto _ : state) {
        MD5_Transform(&ctx, b.data());
        benchmark::DoNotOptimize(ctx.A);
    }
}
BENCHMARK(OpensslMd5OneBlock);

void HmacMd5(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(hmacMd5(origin, scene));
    }
}
BENCHMARK(HmacMd5);

void ChainHash(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(chainHash(origin, scene));
    }
}
BENCHMARK(ChainHash);

void PasswordAllClasses(benchmark::State& state) {
    for (auto _ : state) {
        // The Secret is constructed and destroyed on every iteration, so both are inside the
        // timing.
        Secret p = Password(origin, scene, true, true, true, true);
        benchmark::DoNotOptimize(p.data());
    }
}
BENCHMARK(PasswordAllClasses);

void PasswordDigitsOnly(benchmark::State& state) {
    for (auto _ : state) {
        Secret p = Password(origin, scene, true, false, false, false);
        benchmark::DoNotOptimize(p.data());
    }
}
BENCHMARK(PasswordDigitsOnly);

}  // namespace
