#pragma once

// What the benchmark programs that compare two builds share (`--compare A B`): each round runs one build's
// program in a child process, which writes its figures to a temporary file, and the comparison prints the
// median of each figure over the rounds.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

} // namespace duvo::bench
