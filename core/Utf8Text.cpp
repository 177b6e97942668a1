#include "core/Utf8Text.h"

namespace duvo
{

bool Utf8Text::isWellFormed(char const* bytes, std::size_t numBytes)
{
    auto const* p = reinterpret_cast<unsigned char const*>(bytes);
    auto const* const end = p + numBytes;
    while (p < end)
    {
        unsigned const lead = *p++;
        if (lead < 0x80)
            continue;

        // The length of the sequence and the range its second byte must fall in (which rules out overlong
        // forms, surrogates and values above U+10FFFF).
        int extra = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead == 0xE0)
            extra = 2, low = 0xA0;
        else if (lead == 0xED)
            extra = 2, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF)
            extra = 2;
        else if (lead == 0xF0)
            extra = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            extra = 3;
        else if (lead == 0xF4)
            extra = 3, high = 0x8F;
        else
            return false; // a continuation byte, C0, C1 or F5 and above

        if (end - p < extra || *p < low || *p > high)
            return false;
        ++p;
        for (int k = 1; k < extra; ++k, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

} // namespace duvo
