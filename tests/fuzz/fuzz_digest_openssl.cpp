// MD5 and HMAC-MD5 against OpenSSL, including streaming in two pieces.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

#include "hmac_md5.h"
#include "invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvale;
    // The first byte picks the split, so an empty input has nothing to test.
    if (size < 1) return 0;
    const std::span<const std::uint8_t> all(data + 1, size - 1);
    // The cut is taken modulo one more than the length, so it lies in 0..n. For example, n = 10
    // and data[0] = 200 give 200 % 11 = 2.
    const std::size_t cut = data[0] % (all.size() + 1);

    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int expectedSize = 0;
    EVP_Digest(all.data(), all.size(), expected, &expectedSize, EVP_md5(), nullptr);
    Md5Context ctx;
    md5Init(ctx);
    md5Update(ctx, all.first(cut));
    md5Update(ctx, all.subspan(cut));
    const Md5Digest streamed = md5Final(ctx);
    fuzz::check(std::equal(streamed.begin(), streamed.end(), expected), "md5 differs");
    // The streamed digest, already matched to OpenSSL, must also equal the one-shot result.
    fuzz::check(md5(all) == streamed, "one-shot differs from streamed");

    // The first `cut` bytes are the key, the rest the message.
    HMAC(EVP_md5(), all.data(), static_cast<int>(cut), all.data() + cut, all.size() - cut, expected,
         &expectedSize);
    Md5Digest mac{};
    std::copy_n(expected, md5DigestSize, mac.begin());
    // hmacMd5 takes the message first and the key second. Its result is compared with toHex of
    // OpenSSL's MAC.
    fuzz::check(hmacMd5(all.subspan(cut), all.first(cut)) == toHex(mac), "hmac differs");
    return 0;
}
