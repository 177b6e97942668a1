#pragma once

#include "core/SpeakerId.h"

#include <string>

namespace duvo::audio
{

// Where a speaker sits and what it plays. Immutable once built; formats hold descriptions through
// std::shared_ptr and share them freely, also across threads.
//
// Position: x from -1 (left) to +1 (right), y from +1 (front) to -1 (rear), z 0 at ear level and 1 for the
// height layer. maxFrequency is the upper limit in Hz, -1 for a full-range speaker; only the
// low-frequency-effects speaker has a positive limit, and users recognise it by that, not by its id.
//
// Construction allocates (the two strings) and calls the translation hook; any thread.
class SpeakerDescription
{
public:
    // Builds the description of id; an id outside 0..21 gets the Undefined row but keeps its own value.
    // The long name is translated now, with whatever translator is installed at this moment.
    explicit SpeakerDescription(SpeakerId id);

    // True for a full-range speaker: one without a positive upper frequency limit.
    bool isFullRange() const { return !(maxFrequency > 0.0f); }

    const SpeakerId id;
    const float x;
    const float y;
    const float z;
    const float maxFrequency;
    const std::string abbreviation; // short label, never translated
    const std::string name;         // long name, translated
};

} // namespace duvo::audio
