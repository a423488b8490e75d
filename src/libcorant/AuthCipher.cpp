/*
 * Computes the 16-byte answer to a 16-byte challenge with a keyed function built on SAFER+.
 * makeAuthAnswer takes the challenge out of a message, computeAuthResponse adds the configured key
 * and address, and e1 does the work: it expands the key, runs ar, mixes in challenge and address,
 * and runs ar again in its prime form under a second key derived from the first. The lookup tables
 * are built once and only read afterwards.
 */
#include "libcorant/AuthCipher.h"

#include "libcorant/AuthSettings.h"

namespace Corant {

namespace {

struct Tables
{
    std::uint8_t exp[256];
    std::uint8_t log[256];
    std::uint8_t bias[18][16];

    Tables()
    {
        // Powers of 45 modulo 257: exp[1] = 45, exp[2] = 2025 mod 257 = 226, and so log[226] = 2.
        // The value 256 is stored as 0, which gives log[0] = 128 and makes the two tables exact
        // inverses over all 256 byte values.
        unsigned v = 1;
        for (int i = 0; i < 256; ++i) {
            exp[i] = static_cast<std::uint8_t>(v & 0xFF); // 45^128 mod 257 = 256 -> 0
            log[exp[i]] = static_cast<std::uint8_t>(i);
            v = (v * 45) % 257;
        }
        for (int n = 2; n <= 17; ++n)
            for (int j = 0; j < 16; ++j)
                bias[n][j] = exp[exp[(17 * n + j + 1) % 256]];
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

constexpr bool kXorLane[16] = {true, false, false, true, true, false, false, true,
                               true, false, false, true, true, false, false, true};
constexpr int kPermute[16] = {8, 11, 12, 15, 2, 1, 6, 5, 10, 9, 14, 13, 0, 7, 4, 3};

using Schedule = std::uint8_t[18][16];

void expandKey(const Block16 &key, Schedule &k)
{
    const Tables &t = tables();
    // The 16 key bytes plus a 17th, their exclusive-or.
    std::uint8_t reg[17];
    reg[16] = 0;
    for (int i = 0; i < 16; ++i) {
        reg[i] = key[i];
        reg[16] ^= key[i];
    }
    for (int j = 0; j < 16; ++j)
        k[1][j] = reg[j];
    for (int n = 2; n <= 17; ++n) {
        // Rotates each byte left by 3, so 0x81 becomes 0x0C; the rotation adds up from one round
        // key to the next.
        for (auto &b : reg)
            b = static_cast<std::uint8_t>((b << 3) | (b >> 5));
        // Each round key starts one register byte further on and wraps: k[2] takes reg[1] to
        // reg[16], while k[17] starts at reg[16] and goes on with reg[0].
        for (int j = 0; j < 16; ++j)
            k[n][j] = static_cast<std::uint8_t>(reg[(n - 1 + j) % 17] + t.bias[n][j]);
    }
}

// Odd round keys and the final key: exclusive-or on the xor lanes.
void addOne(std::uint8_t *x, const std::uint8_t *k)
{
    for (int i = 0; i < 16; ++i)
        x[i] = kXorLane[i] ? static_cast<std::uint8_t>(x[i] ^ k[i]) : static_cast<std::uint8_t>(x[i] + k[i]);
}

void addTwo(std::uint8_t *x, const std::uint8_t *k)
{
    for (int i = 0; i < 16; ++i)
        x[i] = kXorLane[i] ? static_cast<std::uint8_t>(x[i] + k[i]) : static_cast<std::uint8_t>(x[i] ^ k[i]);
}

void pht(std::uint8_t *x)
{
    for (int i = 0; i < 16; i += 2) {
        // Both results need both old values, hence the copies. Sums are modulo 256: the pair 200,
        // 100 becomes 244 (500 - 256) and 44 (300 - 256).
        const std::uint8_t a = x[i], b = x[i + 1];
        x[i] = static_cast<std::uint8_t>(2 * a + b);
        x[i + 1] = static_cast<std::uint8_t>(a + b);
    }
}

void permute(std::uint8_t *x)
{
    std::uint8_t y[16];
    for (int i = 0; i < 16; ++i)
        y[i] = x[kPermute[i]];
    for (int i = 0; i < 16; ++i)
        x[i] = y[i];
}

Block16 ar(const Schedule &k, const Block16 &input, bool prime)
{
    const Tables &t = tables();
    Block16 x = input;
    for (int r = 1; r <= 8; ++r) {
        // Only the prime form adds the input again, before round 3.
        if (prime && r == 3)
            addOne(x.data(), input.data());
        // Round r takes keys 2r-1 and 2r, so eight rounds use 1 to 16 and k[17] is left for the
        // end.
        addOne(x.data(), k[2 * r - 1]);
        for (int i = 0; i < 16; ++i)
            x[i] = kXorLane[i] ? t.exp[x[i]] : t.log[x[i]];
        addTwo(x.data(), k[2 * r]);
        pht(x.data());
        permute(x.data());
        pht(x.data());
        permute(x.data());
        pht(x.data());
        permute(x.data());
        pht(x.data());
    }
    addOne(x.data(), k[17]);
    return x;
}

} // namespace

Block16 AuthCipher::e1(const Block16 &key, const Block16 &challenge, const Address6 &address)
{
    Schedule k{};
    expandKey(key, k);
    const Block16 out1 = ar(k, challenge, false);
    Block16 mixed;
    // The six address bytes repeat: i = 6 takes address[0] again and i = 15 takes address[3].
    for (int i = 0; i < 16; ++i)
        mixed[i] = static_cast<std::uint8_t>((out1[i] ^ challenge[i]) + address[i % 6]);

    static constexpr std::uint8_t kOffset[16] = {233, 229, 223, 193, 179, 167, 149, 131,
                                                 233, 229, 223, 193, 179, 167, 149, 131};
    Block16 offsetKey;
    for (int i = 0; i < 16; ++i) {
        // Lanes 0,2,4,6,9,11,13,15 add; the others exclusive-or.
        const bool add = (i < 8) ? (i % 2 == 0) : (i % 2 == 1);
        offsetKey[i] = add ? static_cast<std::uint8_t>(key[i] + kOffset[i]) : static_cast<std::uint8_t>(key[i] ^ kOffset[i]);
    }
    Schedule kp{};
    expandKey(offsetKey, kp);
    const Block16 result = ar(kp, mixed, true);
    // The schedules are secrets derived from the key: do not leave them on the stack.
    volatile std::uint8_t *wipe = &k[0][0];
    for (std::size_t i = 0; i < sizeof k; ++i)
        wipe[i] = 0;
    wipe = &kp[0][0];
    for (std::size_t i = 0; i < sizeof kp; ++i)
        wipe[i] = 0;
    return result;
}

Block16 computeAuthResponse(const Block16 &challenge)
{
    const AuthSettings s = AuthSettings::current();
    return AuthCipher::e1(s.key, challenge, s.address);
}

std::array<std::uint8_t, 17> makeAuthAnswer(const std::uint8_t *message)
{
    Block16 challenge;
    for (int i = 0; i < 16; ++i)
        challenge[i] = message[1 + i];
    const Block16 response = computeAuthResponse(challenge);
    std::array<std::uint8_t, 17> answer;
    answer[0] = 0x01;
    for (int i = 0; i < 16; ++i)
        answer[1 + i] = response[i];
    return answer;
}

} // namespace Corant
