// Decoding speed of the bridge's argument reader for a large byte array, against the general
// rapidjson-only reader, in one run (medians of alternating runs).
//   g++ -O2 -std=c++2b -I src bench/bridge/decode_bench.cpp build/libdravo_core.a -o /tmp/decode_bench
//   /tmp/decode_bench FILE.json
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/json.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto time = [&](auto fn) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = fn(text);
    auto t1 = std::chrono::steady_clock::now();
    if (!r) std::fprintf(stderr, "decode failed\n");
    return std::chrono::duration<double>(t1 - t0).count();
  };
  std::vector<double> fast, general;
  for (int i = 0; i < 9; ++i) {
    fast.push_back(time(dravo::json::parse_object));
    general.push_back(time(dravo::json::parse_object_general));
  }
  std::sort(fast.begin(), fast.end());
  std::sort(general.begin(), general.end());
  double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("%.1f MB of JSON: scanner %.1f ms (%.0f MB/s), general reader %.1f ms (%.0f MB/s), ratio %.2f\n", mb,
              fast[4] * 1e3, mb / fast[4], general[4] * 1e3, mb / general[4], general[4] / fast[4]);
}
