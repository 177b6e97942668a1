#pragma once

// Environment variables for one test: set or unset here, put back as they were when the object goes.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace duvo::test
{

// Sets (or, with nullopt, unsets) environment variables and puts the previous values back when it goes.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

    ~ScopedEnvironment()
    {
        for (auto const& [name, value] : saved)
            apply(name, value);
    }

    void set(std::string const& name, std::optional<std::string> const& value)
    {
        if (saved.find(name) == saved.end())
        {
            char const* previous = std::getenv(name.c_str());
            saved[name] = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        }
        apply(name, value);
    }

private:
    static void apply(std::string const& name, std::optional<std::string> const& value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace duvo::test
