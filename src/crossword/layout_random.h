#pragma once
// The random source of one seeded layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The generator of one seeded layout: the reference 32-bit Mersenne Twister,
// seeded with init_by_array from the seed's absolute value cut into 32-bit
// words (least significant first).
class LayoutRandom {
 public:
  explicit LayoutRandom(std::int64_t seed);

  std::uint32_t genrand_int32();
  double random();  // genrand_res53: [0, 1) from two outputs
  double uniform(double lo, double hi);
  // Index in [0, n) by bit-length rejection; always draws at least once.
  std::size_t choice_index(std::size_t n);
  template <typename T>
  const T& choice(const std::vector<T>& items) {
    return items[choice_index(items.size())];
  }

 private:
  void _init_genrand(std::uint32_t s);
  void _init_by_array(const std::vector<std::uint32_t>& key);
  std::uint32_t _getrandbits(int k);

  std::array<std::uint32_t, 624> _mt{};
  int _mti = 625;
};
