// Stands in for libFuzzer's main under a normal compiler: feeds the target every file of the
// folders (or the files) it is given, once each, in name order. A crash or an abort ends the
// program with the sanitizers' report, after the name of the file that caused it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Defined by the targets that set something up once; libFuzzer calls it when present.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// libFuzzer's default -max_len for a corpus is far below this; a seed larger than it is a
// mistake in the seed folder, not an input to feed.
constexpr std::uintmax_t largestSeed = 16 * 1024 * 1024;

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s seed-folder-or-file...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const fs::path path(argv[i]);
        if (fs::is_directory(path, error)) {
            for (const auto& entry : fs::recursive_directory_iterator(path, error))
                if (entry.is_regular_file())
                    seeds.push_back(entry.path());
        } else if (fs::is_regular_file(path, error)) {
            seeds.push_back(path);
        }
        if (error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
            return 2;
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds found: a target without seeds would pass without running\n");
        return 2;
    }
    std::sort(seeds.begin(), seeds.end());

    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path& seed : seeds) {
        std::error_code error;
        const auto size = fs::file_size(seed, error);
        if (error || size > largestSeed) {
            std::fprintf(stderr, "%s: %s\n", seed.c_str(), error ? error.message().c_str() : "larger than 16 MiB");
            return 2;
        }
        std::ifstream in(seed, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "%s: cannot be read\n", seed.c_str());
            return 2;
        }
        std::fprintf(stderr, "%s\n", seed.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::fprintf(stderr, "%zu seeds, no failure\n", seeds.size());
    return 0;
}
