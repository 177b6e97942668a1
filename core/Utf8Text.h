#pragma once

#include <cstddef>

namespace duvo
{

// Checks on UTF-8 text that comes from outside (files, host chunks, the clipboard).
class Utf8Text
{
public:
    // True when every byte of the range belongs to a well-formed UTF-8 sequence: no stray continuation byte,
    // no sequence cut short, no overlong form, no surrogate, nothing above U+10FFFF. A zero byte counts as a
    // character (the check does not stop there).
    //
    // The framework's own test lets overlong forms through; its strings keep such bytes as they are but
    // count them as the shorter form when a copy is sized, and write past the end of that copy.
    static bool isWellFormed(char const* bytes, std::size_t numBytes);
};

} // namespace duvo
