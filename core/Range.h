#pragma once

namespace duvo::types
{

// A closed span of values from start to end. Nothing forces start below end: a reversed or empty span is a
// valid value, and each user says what it does with one.
template <typename T>
struct Range
{
    T start{};
    T end{};

    constexpr Range() = default;
    constexpr Range(T startValue, T endValue) : start(startValue), end(endValue) {}

    constexpr T getLength() const { return end - start; }
    constexpr bool operator==(Range const&) const = default;
};

} // namespace duvo::types
