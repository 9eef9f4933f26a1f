/*
 * Turns a 64-bit seed into a repeatable stream of 32-bit words and derives doubles and list
 * indices from it. The constructor fills the 624-word state; genrand_int32 hands its words out one
 * by one and renews the whole block when they run out. The other draws all go through it, so
 * adding, dropping or reordering one shifts every later result for that seed.
 */
#include "crossword/layout_random.h"

#include <algorithm>

// The reference MT19937 with init_by_array seeding.

namespace {
constexpr int MT_N = 624;
constexpr int MT_M = 397;
constexpr std::uint32_t MATRIX_A = 0x9908b0dfU;
constexpr std::uint32_t UPPER_MASK = 0x80000000U;
constexpr std::uint32_t LOWER_MASK = 0x7fffffffU;
}  // namespace

LayoutRandom::LayoutRandom(std::int64_t seed) {
  // The absolute value, without overflow for the most negative seed.
  const std::uint64_t magnitude =
      seed < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(seed) : static_cast<std::uint64_t>(seed);
  std::vector<std::uint32_t> key;
  key.push_back(static_cast<std::uint32_t>(magnitude & 0xffffffffU));
  // The low word is pushed even for seed 0, so the key is never empty; seeds 5 and -5 give the
  // same stream.
  if (magnitude >> 32) key.push_back(static_cast<std::uint32_t>(magnitude >> 32));
  _init_by_array(key);
}

void LayoutRandom::_init_genrand(std::uint32_t s) {
  _mt[0] = s;
  for (_mti = 1; _mti < MT_N; ++_mti) {
    const std::uint32_t prev = _mt[static_cast<size_t>(_mti - 1)];
    _mt[static_cast<size_t>(_mti)] = 1812433253U * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(_mti);
  }
}

void LayoutRandom::_init_by_array(const std::vector<std::uint32_t>& key) {
  _init_genrand(19650218U);
  const int key_length = static_cast<int>(key.size());
  int i = 1;
  int j = 0;
  for (int k = std::max(MT_N, key_length); k; --k) {
    const std::uint32_t prev = _mt[static_cast<size_t>(i - 1)];
    _mt[static_cast<size_t>(i)] = (_mt[static_cast<size_t>(i)] ^ ((prev ^ (prev >> 30)) * 1664525U)) +
                                  key[static_cast<size_t>(j)] + static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    // Slot 0 takes the last word so that the next step, at i = 1, still mixes in its predecessor.
    if (i >= MT_N) {
      _mt[0] = _mt[MT_N - 1];
      i = 1;
    }
    if (j >= key_length) j = 0;
  }
  for (int k = MT_N - 1; k; --k) {
    const std::uint32_t prev = _mt[static_cast<size_t>(i - 1)];
    _mt[static_cast<size_t>(i)] =
        (_mt[static_cast<size_t>(i)] ^ ((prev ^ (prev >> 30)) * 1566083941U)) - static_cast<std::uint32_t>(i);
    ++i;
    if (i >= MT_N) {
      _mt[0] = _mt[MT_N - 1];
      i = 1;
    }
  }
  // A nonzero word keeps the state from being all zeros, which the recurrence could never leave.
  _mt[0] = 0x80000000U;
  _mti = MT_N;
}

std::uint32_t LayoutRandom::genrand_int32() {
  static constexpr std::uint32_t MAG01[2] = {0x0U, MATRIX_A};
  std::uint32_t y;
  if (_mti >= MT_N) {
    int kk = 0;
    for (; kk < MT_N - MT_M; ++kk) {
      y = (_mt[static_cast<size_t>(kk)] & UPPER_MASK) | (_mt[static_cast<size_t>(kk + 1)] & LOWER_MASK);
      _mt[static_cast<size_t>(kk)] = _mt[static_cast<size_t>(kk + MT_M)] ^ (y >> 1) ^ MAG01[y & 0x1U];
    }
    // From here kk + 397 would pass the end, so the index wraps to words already renewed in this
    // pass: kk = 227 reads slot 0.
    for (; kk < MT_N - 1; ++kk) {
      y = (_mt[static_cast<size_t>(kk)] & UPPER_MASK) | (_mt[static_cast<size_t>(kk + 1)] & LOWER_MASK);
      _mt[static_cast<size_t>(kk)] = _mt[static_cast<size_t>(kk + (MT_M - MT_N))] ^ (y >> 1) ^ MAG01[y & 0x1U];
    }
    y = (_mt[MT_N - 1] & UPPER_MASK) | (_mt[0] & LOWER_MASK);
    _mt[MT_N - 1] = _mt[MT_M - 1] ^ (y >> 1) ^ MAG01[y & 0x1U];
    _mti = 0;
  }
  y = _mt[static_cast<size_t>(_mti++)];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= (y >> 18);
  return y;
}

double LayoutRandom::random() {
  // 27 high bits, then 26: a * 2^26 + b is below 2^53, so the quotient stays under 1.
  const std::uint32_t a = genrand_int32() >> 5;
  const std::uint32_t b = genrand_int32() >> 6;
  return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) * (1.0 / 9007199254740992.0);
}

double LayoutRandom::uniform(double lo, double hi) { return lo + (hi - lo) * random(); }

// k must be 1 to 32, as a shift by 32 is undefined.
std::uint32_t LayoutRandom::_getrandbits(int k) { return genrand_int32() >> (32 - k); }

std::size_t LayoutRandom::choice_index(std::size_t n) {
  int k = 0;
  for (std::size_t v = n; v; v >>= 1) ++k;
  // For n = 3, k is 2 and a drawn 3 is redrawn, which keeps the indices equally likely.
  std::uint32_t r = _getrandbits(k);
  while (r >= n) r = _getrandbits(k);
  return r;
}
