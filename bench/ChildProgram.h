#pragma once

// What the benchmark programs that compare two builds share (`--compare A B`): each round runs one build's
// program in a child process, which writes its figures to a temporary file, and the comparison prints the
// median of each figure over the rounds; the options that ask for it, and the program's main.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duvo::bench
{

// The median of the values (NaN for none).
inline double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    std::size_t const middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// An empty temporary file for a child's figures, removed when this goes.
class TemporaryOutput
{
public:
    explicit TemporaryOutput(char const* stem)
    {
        std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
        int const descriptor = mkstemp(pattern.data());
        if (descriptor >= 0)
        {
            close(descriptor);
            filePath = pattern;
        }
    }
    ~TemporaryOutput()
    {
        if (!filePath.empty())
            std::remove(filePath.c_str());
    }
    TemporaryOutput(TemporaryOutput const&) = delete;
    TemporaryOutput& operator=(TemporaryOutput const&) = delete;

    bool isValid() const { return !filePath.empty(); }
    std::string const& path() const { return filePath; }

private:
    std::string filePath;
};

// Runs arguments[0] with the other arguments in a child process and waits for it; the child's standard
// output goes to standard error (its own report stays out of the comparison's table), with the environment
// variable `variable` set to `value` when a name is given. True when it exited with 0.
inline bool runChildProgram(std::vector<std::string> arguments, char const* variable = nullptr,
                            std::string const& value = {})
{
    pid_t const child = fork();
    if (child == 0)
    {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        if (variable != nullptr)
            setenv(variable, value.c_str(), 1);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0)
        return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The options of a comparison, which a program's own options extend.
struct ComparisonOptions
{
    std::vector<std::string> compared; // the two programs to compare (none: measure this build)
    int rounds = 3;
    std::vector<std::string> passedOn; // the options the runs of a comparison get
};

// Takes `--compare A B` or `--rounds N` at argv[i] (moving i past its values) into `options`; false when
// the argument is neither.
inline bool takeComparisonOption(std::string const& argument, int& i, int argc, char** argv,
                                 ComparisonOptions& options)
{
    if (argument == "--compare" && i + 2 < argc)
    {
        for (int p = 0; p < 2; ++p)
            options.compared.push_back(std::filesystem::absolute(argv[++i]).string());
        return true;
    }
    if (argument == "--rounds" && i + 1 < argc)
    {
        options.rounds = std::max(1, std::atoi(argv[++i]));
        return true;
    }
    return false;
}

// The main of a program that measures this build or compares two: its own options taken out of the
// command line first (takeOptions; none: a usage error), the comparison when two programs are named;
// otherwise setUp (which registers the benchmarks and returns what must live while they run), Google
// Benchmark's runs, then finish.
template <typename Options, typename Kept>
int benchmarkMain(int argc, char** argv, std::optional<Options> (*takeOptions)(int&, char**),
                  int (*compare)(Options const&), std::function<Kept()> const& setUp,
                  std::function<void()> const& finish)
{
    auto const options = takeOptions(argc, argv);
    if (!options)
        return 2;
    if (!options->compared.empty())
        return compare(*options);
    [[maybe_unused]] Kept const kept = setUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    finish();
    benchmark::Shutdown();
    return 0;
}

} // namespace duvo::bench
