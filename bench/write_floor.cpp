// The file-writing floor of a split: reads the given input files once, then
// writes as many files of the given sizes as the split would, with ordinary
// buffered writes, into the current directory. What the tool does beyond
// this is its own cost.
//
// Usage: write_floor SIZES INPUT...   (SIZES: one output size in bytes per line)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SIZES INPUT...\n", argv[0]);
    return 2;
  }
  std::vector<long> sizes;
  std::ifstream list(argv[1]);
  for (long size; list >> size;)
    sizes.push_back(size);

  // Output bytes are taken from the input, as the split's are.
  std::string data;
  std::vector<char> block(1 << 16);
  for (int i = 2; i < argc; ++i) {
    std::FILE* in = std::fopen(argv[i], "rb");
    if (in == nullptr) return 1;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;) {
      if (data.size() < (1 << 20)) data.append(block.data(), n);
    }
    std::fclose(in);
  }
  if (data.empty()) return 1;

  std::size_t offset = 0;
  char name[32];
  for (std::size_t f = 0; f < sizes.size(); ++f) {
    std::snprintf(name, sizeof name, "OUT%06zu.00", f);
    std::FILE* out = std::fopen(name, "wb");
    if (out == nullptr) return 1;
    for (long left = sizes[f]; left > 0;) {
      std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(left), data.size() - offset);
      std::fwrite(data.data() + offset, 1, n, out);
      offset = (offset + n) % data.size();
      left -= static_cast<long>(n);
    }
    if (std::fclose(out) != 0) return 1;
  }
  return 0;
}
