// Runs fuzz inputs through a harness without the fuzzer: every file named on the command line, and every file
// inside every folder named there, is given to LLVMFuzzerTestOneInput once. The ordinary build replays the
// seed corpus and the regression inputs this way; a broken invariant aborts the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        std::filesystem::path const path(argv[i]);
        if (std::filesystem::is_directory(path))
        {
            for (auto const& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        }
        else if (std::filesystem::is_regular_file(path))
        {
            inputs.push_back(path);
        }
        else
        {
            std::fprintf(stderr, "No input at %s\n", argv[i]);
            return 1;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty())
    {
        std::fprintf(stderr, "No inputs to replay\n");
        return 1;
    }

    for (auto const& path : inputs)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> const bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "Replaying %s (%zu bytes)\n", path.string().c_str(), bytes.size());
        // An empty vector's data() may be null; the harnesses get a valid pointer as from the fuzzer.
        static std::uint8_t const none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : reinterpret_cast<std::uint8_t const*>(bytes.data()),
                               bytes.size());
    }
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
