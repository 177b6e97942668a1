#pragma once

#include "core/UUID.h"

namespace duvo::audio
{

// The stereo sibling product's processor. Only its identifier is part of this program: presets that
// carry it are accepted by the product processor.
class DovidevarProcessor
{
public:
    static constexpr duvo::UUID m_uuid{
        0xF7B6DC38, 0x01F9, 0x4CF9, {0x90, 0xD4, 0x3E, 0x47, 0xB3, 0x91, 0x3E, 0x80}};
};

} // namespace duvo::audio
