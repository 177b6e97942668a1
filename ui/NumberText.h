#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

namespace duvo
{

// The whole text as a number of type T (int, float or double): blanks around it, a leading "+" and a
// decimal comma are accepted; anything else that is not part of the number, a number that does not fit T,
// and infinities or NaN give nothing. Independent of the process locale.
template <typename T> std::optional<T> parseNumberText(juce::String const& text)
{
    std::string s = text.trim().replaceCharacter(',', '.').toStdString();
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    if (s.empty())
        return std::nullopt;
    T value{};
    char const* const end = s.data() + s.size();
    auto const [last, error] = std::from_chars(s.data(), end, value);
    if (error != std::errc() || last != end)
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

} // namespace duvo
