// Runs a fuzz target without libFuzzer: every seed file, then a fixed number
// of deterministic mutations of each, so the ordinary test run (and its
// sanitizer build) exercises every parser briefly on every machine.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Feeds byte inputs to the fuzz target declared here. Each argument of main is a seed file or a
// directory of them; its bytes go through RunOne unchanged, then to RunMutations, which ends each
// round in RunOne too. One random generator serves all seeds, so a seed's mutations depend on the
// seeds before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunOne(const std::vector<uint8_t>& input) {
  // An empty input goes in as a null pointer with size 0, so the target has to look at the size
  // first.
  LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

void RunMutations(std::vector<uint8_t> input, std::mt19937& random, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    std::vector<uint8_t> mutated = input;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      const unsigned kind = random() % 4;
      // The remainder is below the size, so an insertion lands before an existing byte. In an
      // empty buffer only kind 1 has an effect.
      const size_t at = mutated.empty() ? 0 : random() % mutated.size();
      if (kind == 0 && !mutated.empty()) mutated[at] = static_cast<uint8_t>(random());
      if (kind == 1) mutated.insert(mutated.begin() + static_cast<long>(at), static_cast<uint8_t>(random()));
      if (kind == 2 && !mutated.empty()) mutated.erase(mutated.begin() + static_cast<long>(at));
      if (kind == 3 && !mutated.empty()) {
        const size_t len = 1 + random() % mutated.size();
        // Copied out first, because insert may not take a range of the vector itself. With 4 bytes
        // and a remainder of 2, len is 3 and the buffer grows to 7.
        std::vector<uint8_t> copy(mutated.begin(), mutated.begin() + static_cast<long>(std::min(len, mutated.size())));
        mutated.insert(mutated.begin() + static_cast<long>(at), copy.begin(), copy.end());
      }
    }
    RunOne(mutated);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::mt19937 random(20261220);
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(arg);
    }
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      RunOne(data);
      RunMutations(data, random, 2000);
      ++inputs;
    }
  }
  RunOne({});
  std::printf("ran %d seeds with 2000 mutations each\n", inputs);
  return 0;
}
