// The derivation's ratios measured in alternation: each round times OpenSSL's
// one-block compression, Password and our compressions right after one
// another, so that every ratio compares runs under the same load, and the
// median over many short rounds is reported. On a shared machine this is
// steadier than comparing separate benchmark runs. With --json the medians
// come as one JSON object, for bench/run.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chain_hash.h"
#include "md5.h"
#include "quenvale/password.h"

namespace {

using namespace quenvale;
using Clock = std::chrono::steady_clock;

// Fixed inputs used as origin and scene for both Password and chainHash, so every round derives
// from the same bytes.
constexpr std::array<std::uint8_t, 18> origin = {'m', 'y', ' ', 'm', 'a', 's', 't', 'e', 'r',
                                                 ' ', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
constexpr std::array<std::uint8_t, 10> scene = {'g', 'i', 't', 'h', 'u', 'b', '.', 'c', 'o', 'm'};

// Runs f `calls` times back to back and divides the elapsed steady_clock time by calls. For
// example, 100 calls taking 300 ns in total give 3.0. The cost of reading the clock is spread over
// the batch, and calls must be positive.
template <typename F>
double nanosecondsPerCall(F f, int calls) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        f();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

// Takes the samples by value, so sorting leaves the caller's vector as it was. Returns the upper
// middle element without averaging, for example index 3000 of 6000. The vector must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // JSON output is chosen only when the first argument is exactly --json; any other argument is
    // ignored.
    const bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
    std::array<std::uint8_t, 64> block;
    // One 64-byte MD5 block filled with i*7 truncated to 8 bits, so byte 40 holds 280 mod 256 =
    // 24.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    MD5_CTX ctx;
    MD5_Init(&ctx);
    Md5State s0 = md5InitialState, s1 = md5InitialState;
    // Flipping one bit keeps the two lanes of md5Compress2 from carrying identical states.
    s1[0] ^= 1;
    // Each timed lambda stores into this volatile, so the compiler cannot drop the work being
    // measured.
    volatile std::uint32_t sink = 0;

    std::vector<double> password, chain, twoOverOne, oursOverOpenssl, openssl;
    const auto transform = [&] {
        MD5_Transform(&ctx, block.data());
        sink = static_cast<std::uint32_t>(ctx.A);
    };
    for (int round = 0; round < 6000; ++round) {
        // MD5_Transform is timed both before and after the other four. Their mean is the divisor,
        // so load that drifts during a round affects numerator and denominator alike.
        const double before = nanosecondsPerCall(transform, 100);
        const double p = nanosecondsPerCall(
            [&] {
                Secret s = Password(origin, scene, true, true, true, true);
                sink = s[0];
            },
            10);
        const double c = nanosecondsPerCall(
            [&] {
                ChainDigest d;
                chainHash(origin, scene, d);
                sink = d[0];
            },
            10);
        const double one = nanosecondsPerCall(
            [&] {
                md5Compress(s0, block);
                sink = s0[0];
            },
            100);
        const double two = nanosecondsPerCall(
            [&] {
                md5Compress2(s0, block, s1, block);
                sink = s0[0] + s1[0];
            },
            100);
        const double after = nanosecondsPerCall(transform, 100);
        const double transformTime = (before + after) / 2;
        // Compares Password with twelve transforms. For example, p = 600 ns and transformTime = 5
        // ns give 600 / 60 = 10.
        password.push_back(p / (12 * transformTime));
        chain.push_back(c / (12 * transformTime));
        // A value below 2 means one two-lane call costs less than two one-lane calls.
        twoOverOne.push_back(two / one);
        oursOverOpenssl.push_back(one / transformTime);
        openssl.push_back(transformTime);
    }
    // Prints the five medians as a single JSON object and returns before the text report.
    if (json) {
        std::printf("{\"openssl_ns\": %.2f, \"password\": %.4f, \"chain\": %.4f, \"two_over_one\": %.4f, "
                    "\"ours_over_openssl\": %.4f}\n",
                    median(openssl), median(password), median(chain), median(twoOverOne),
                    median(oursOverOpenssl));
        return 0;
    }
    std::printf("alternating, medians of 6000 rounds (OpenSSL MD5_Transform %.1f ns):\n",
                median(openssl));
    std::printf("Password / (12 x MD5_Transform):      %.3f\n", median(password));
    std::printf("chainHash / (12 x MD5_Transform):     %.3f\n", median(chain));
    std::printf("two-lane compression / one-lane:      %.3f\n", median(twoOverOne));
    std::printf("one-lane compression / MD5_Transform: %.3f\n", median(oursOverOpenssl));
}
