// What a memory image of the program shows at its exit_group: no 8-byte
// piece of a secret may be left anywhere writable, nor in the registers;
// and while it waits for input or on a write: the master password in its
// one buffer while it is needed, and nowhere once the password is derived.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "exit_image.h"
#include "process.h"

namespace quenvale {
namespace {

using testing::ExitImage;
using testing::ImageRegion;
using testing::runToExitImage;
using testing::runToImages;
using testing::WaitImage;

constexpr std::size_t pieceSize = 8;

std::string hmacMd5Raw(const std::string& key, const std::string& message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), out,
             &size) == nullptr) {
        ADD_FAILURE() << "OpenSSL HMAC failed";
    }
    return std::string(reinterpret_cast<const char*>(out), size);
}

std::string hex(const std::string& raw) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : raw) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Every secret that a run handles, by name: the inputs, the result, and the
// raw and hex digest of each link of the chain.
std::map<std::string, std::string> secretsOf(const std::string& master, const std::string& scene,
                                             const std::string& result) {
    std::map<std::string, std::string> secrets{
        {"master password", master}, {"scene code", scene}, {"result", result}};
    const std::string s = hmacMd5Raw(scene, master);
    const std::string a1 = hmacMd5Raw("xq", hex(s));
    const std::string a2 = hmacMd5Raw("jol", hex(a1));
    const std::string b1 = hmacMd5Raw("brup", hex(s));
    const std::string b2 = hmacMd5Raw("wub", hex(b1));
    for (const auto& [name, raw] : {std::pair{"S", s}, {"A1", a1}, {"A2", a2}, {"B1", b1}, {"B2", b2}}) {
        secrets[std::string(name) + " raw"] = raw;
        secrets[std::string(name) + " hex"] = hex(raw);
    }
    return secrets;
}

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < pieceSize; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

// Bytes of one region that a secret may occupy.
struct Allowed {
    const ImageRegion* region = nullptr;
    std::size_t begin = 0, end = 0;
};

// One line per secret with pieces in the regions (but for those wholly in
// `allowed`): how many, and the first place.
std::vector<std::string> residue(const std::vector<ImageRegion>& regions,
                                 const std::map<std::string, std::string>& secrets,
                                 Allowed allowed = {}) {
    std::unordered_multimap<std::uint64_t, std::pair<std::string, std::size_t>> pieces;
    for (const auto& [name, bytes] : secrets) {
        for (std::size_t i = 0; i + pieceSize <= bytes.size(); ++i) {
            std::uint8_t piece[pieceSize];
            for (std::size_t k = 0; k < pieceSize; ++k) piece[k] = static_cast<std::uint8_t>(bytes[i + k]);
            pieces.emplace(load64(piece), std::pair{name, i});
        }
    }
    struct Found {
        std::map<std::size_t, bool> pieces;
        std::string first;
    };
    std::map<std::string, Found> found;
    for (const auto& region : regions) {
        for (std::size_t at = 0; at + pieceSize <= region.bytes.size(); ++at) {
            if (&region == allowed.region && at >= allowed.begin && at + pieceSize <= allowed.end) continue;
            const auto [first, last] = pieces.equal_range(load64(region.bytes.data() + at));
            for (auto it = first; it != last; ++it) {
                Found& f = found[it->second.first];
                if (f.pieces.empty()) {
                    f.first = "byte " + std::to_string(it->second.second) + " at " + region.name +
                              " +" + std::to_string(at);
                }
                f.pieces[it->second.second] = true;
            }
        }
    }
    std::vector<std::string> lines;
    for (const auto& [name, f] : found) {
        const std::size_t all = secrets.at(name).size() - pieceSize + 1;
        lines.push_back(name + ": " + std::to_string(f.pieces.size()) + " of " + std::to_string(all) +
                        " pieces; the first from " + f.first);
    }
    return lines;
}

// Printable, without spaces (the dialogue from a pipe takes the first word),
// and pseudo-random, so that no piece of it is in memory by chance.
std::string masterOfLength(std::size_t length) {
    std::string master;
    std::uint32_t state = 0x2545f491u + static_cast<std::uint32_t>(length);
    while (master.size() < length) {
        state = state * 1103515245u + 12345u;
        master.push_back(static_cast<char>('!' + (state >> 16) % 94));
    }
    return master;
}

const std::string heading = "生成的分发密码为:\n";

struct Run {
    bool dialogue;
    std::size_t masterLength;
};

void PrintTo(const Run& run, std::ostream* os) {
    *os << (run.dialogue ? "dialogue from a pipe" : "two arguments") << ", a master of "
        << run.masterLength << " bytes";
}

class Residue : public ::testing::TestWithParam<Run> {};

TEST_P(Residue, NoPieceOfASecretIsLeftAtExit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the image holds its shadow memory and quarantine, "
                    "terabytes that are not the program's own";
#endif
    const auto [dialogue, length] = GetParam();
    const std::string master = masterOfLength(length);
    const std::string scene = "vault.example.net:7431";
    const ExitImage image = dialogue ? runToExitImage({}, master + "\n" + scene + "\n\n")
                                     : runToExitImage({master, scene}, "");
    if (!image.refused.empty()) GTEST_SKIP() << "no memory image: " << image.refused;

    ASSERT_EQ(image.status, 0);
    const std::size_t at = image.out.rfind(heading);
    ASSERT_NE(at, std::string::npos) << image.out;
    const std::string result = image.out.substr(at + heading.size(), 16);
    ASSERT_EQ(image.out.substr(at + heading.size() + 16), "\n");
    if (dialogue) {
        // The dialogue took the whole master password, as the arguments do.
        const auto direct = testing::runQuenvale({master, scene});
        EXPECT_EQ(direct.out.substr(direct.out.rfind(heading)), heading + result + "\n");
    }

    EXPECT_TRUE(image.unreadable.empty()) << image.unreadable.front();
    bool sawStack = false;
    for (const auto& region : image.regions) {
        sawStack = sawStack || region.name.ends_with("[stack]");
    }
    EXPECT_TRUE(sawStack);

    for (const auto& line : residue(image.regions, secretsOf(master, scene, result))) {
        ADD_FAILURE() << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Residue,
                         ::testing::Values(Run{false, 16}, Run{false, 80}, Run{false, 200},
                                           Run{true, 16}, Run{true, 80}, Run{true, 200}),
                         [](const ::testing::TestParamInfo<Run>& run) {
                             return std::string(run.param.dialogue ? "Dialogue" : "Arguments") +
                                    std::to_string(run.param.masterLength);
                         });

// Where the master password lies beyond its one buffer: the pieces outside
// the place that holds the longest start of it (all of it once read; while
// it is being typed, what has been typed so far).
std::vector<std::string> masterBeyondOneBuffer(const std::vector<ImageRegion>& regions,
                                               const std::string& master) {
    Allowed buffer;
    for (const auto& region : regions) {
        for (std::size_t at = 0; at + pieceSize <= region.bytes.size(); ++at) {
            std::size_t n = 0;
            while (n < master.size() && at + n < region.bytes.size() &&
                   region.bytes[at + n] == static_cast<std::uint8_t>(master[n])) {
                ++n;
            }
            if (n >= pieceSize && n > buffer.end - buffer.begin) buffer = {&region, at, at + n};
        }
    }
    return residue(regions, {{"master password", master}}, buffer);
}

struct Waiting {
    std::size_t argumentCount;
    std::size_t masterLength;
};

void PrintTo(const Waiting& run, std::ostream* os) {
    *os << run.argumentCount << " arguments, a master of " << run.masterLength << " bytes";
}

class ResidueWhileWaiting : public ::testing::TestWithParam<Waiting> {};

// With one or three arguments (the master password given alone, or with
// one argument too many: slips a person makes) the dialogue runs and the
// arguments must be gone from memory all the same; the same master password
// is then typed, so that a copy left of the argument shows as a second one.
TEST_P(ResidueWhileWaiting, MasterInItsOneBufferWhileNeededAndNowhereAfter) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the image holds its shadow memory and quarantine";
#endif
    const auto [count, length] = GetParam();
    const std::string master = masterOfLength(length);
    const std::string scene = "vault.example.net:7431";
    std::vector<std::string> args = {master, scene, "--extra"};
    args.resize(count);
    const bool dialogue = count != 2;
    const ExitImage image = dialogue ? runToImages(args, {master + "\n", scene + "\n", "\n"})
                                     : runToImages(args, {});
    if (!image.refused.empty()) GTEST_SKIP() << "no memory image: " << image.refused;

    ASSERT_EQ(image.status, 0);
    const std::size_t at = image.out.rfind(heading);
    ASSERT_NE(at, std::string::npos) << image.out;
    const std::string result = image.out.substr(at + heading.size(), 16);
    const auto direct = testing::runQuenvale({master, scene});
    ASSERT_EQ(direct.out.substr(direct.out.rfind(heading)), heading + result + "\n");
    EXPECT_TRUE(image.unreadable.empty()) << image.unreadable.front();

    std::map<std::string, std::string> secrets = secretsOf(master, scene, result);
    secrets.erase("result");
    bool derived = false;
    std::size_t reads = 0, writes = 0;
    for (const WaitImage& wait : image.waits) {
        derived = derived || wait.at == "write: " + heading;
        const std::string when = wait.at == "read" ? "at input wait " + std::to_string(++reads)
                                                   : "at write " + std::to_string(++writes) + " (" +
                                                         wait.at.substr(7, 24) + ")";
        if (!derived) {
            for (const auto& line : masterBeyondOneBuffer(wait.regions, master)) {
                ADD_FAILURE() << when << ", before the derivation: " << line;
            }
        } else {
            for (const auto& line : residue(wait.regions, secrets)) {
                ADD_FAILURE() << when << ", after the derivation: " << line;
            }
        }
    }
    // The master's, the scene code's and the classes' prompts; the result's
    // heading, the password and its line end.
    EXPECT_EQ(reads, dialogue ? 3u : 0u);
    EXPECT_TRUE(derived);
    for (const auto& line : residue(image.regions, secretsOf(master, scene, result))) {
        ADD_FAILURE() << "at exit: " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ResidueWhileWaiting,
                         ::testing::Values(Waiting{1, 40}, Waiting{2, 40}, Waiting{3, 40},
                                           Waiting{1, 200}, Waiting{2, 200}, Waiting{3, 200}),
                         [](const ::testing::TestParamInfo<Waiting>& run) {
                             return std::to_string(run.param.argumentCount) + "Arguments" +
                                    std::to_string(run.param.masterLength);
                         });

}  // namespace
}  // namespace quenvale
