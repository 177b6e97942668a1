/*
 * Builds a speaker's description by looking its id up in a constant table of positions, frequency
 * limits and labels. rowFor maps any id to a row and sends out-of-range values to row 0, the
 * Undefined row. longNameFor translates the long name of every other row. The constructor copies
 * each field from the row.
 */
#include "core/SpeakerDescription.h"

#include "core/Localization.h"

#include <array>

namespace duvo::audio
{

namespace
{

// One table row: position, upper frequency limit (-1 for full range), short label and the
// untranslated long name.
struct SpeakerRow
{
    float x;
    float y;
    float z;
    float maxFrequency;
    char const* abbreviation;
    char const* name;
};

// Indexed by the SpeakerId value.
constexpr std::array<SpeakerRow, 22> kSpeakerRows{{
    {0.0f, 0.0f, 0.0f, -1.0f, "N/A", "Undefined"},
    {0.0f, 1.0f, 0.0f, -1.0f, "M", "Mono"},
    {-1.0f, 1.0f, 0.0f, -1.0f, "L", "Left"},
    {1.0f, 1.0f, 0.0f, -1.0f, "R", "Right"},
    {0.0f, 1.0f, 0.0f, -1.0f, "C", "Center"},
    {0.0f, -1.0f, 0.0f, 120.0f, "LFE", "Low frequency effects"},
    {-1.0f, -1.0f, 0.0f, -1.0f, "LS", "Left surround"},
    {1.0f, -1.0f, 0.0f, -1.0f, "RS", "Right surround"},
    {-0.5f, 1.0f, 0.0f, -1.0f, "LC", "Left of center"},
    {0.5f, 1.0f, 0.0f, -1.0f, "RC", "Right of center"},
    {0.0f, -1.0f, 0.0f, -1.0f, "S", "Surround"},
    {-1.0f, 0.0f, 0.0f, -1.0f, "SL", "Side left"},
    {1.0f, 0.0f, 0.0f, -1.0f, "SR", "Side right"},
    {0.0f, 0.0f, 1.0f, -1.0f, "TM", "Top middle"},
    {-1.0f, 1.0f, 1.0f, -1.0f, "TFL", "Top front left"},
    {0.0f, 1.0f, 1.0f, -1.0f, "TFC", "Top front center"},
    {1.0f, 1.0f, 1.0f, -1.0f, "TFR", "Top front right"},
    {-1.0f, -1.0f, 1.0f, -1.0f, "TRL", "Top rear left"},
    {0.0f, -1.0f, 1.0f, -1.0f, "TRC", "Top rear center"},
    {1.0f, -1.0f, 1.0f, -1.0f, "TRR", "Top rear right"},
    {-1.0f, 0.0f, 1.0f, -1.0f, "TSL", "Top side left"},
    {1.0f, 0.0f, 1.0f, -1.0f, "TSR", "Top side right"},
}};

SpeakerRow const& rowFor(SpeakerId id)
{
    auto const index = static_cast<std::int32_t>(id);
    // Negative values and values from 22 up fall back to row 0, so for example 22 or -3 yield the
    // Undefined row.
    if (index < 0 || index >= static_cast<std::int32_t>(kSpeakerRows.size()))
        return kSpeakerRows[0];
    return kSpeakerRows[static_cast<std::size_t>(index)];
}

// "Undefined" is a placeholder, not a speaker name, and stays in English.
std::string longNameFor(SpeakerId id)
{
    SpeakerRow const& row = rowFor(id);
    // Comparing addresses catches both SpeakerId::Undefined and every out-of-range id, since
    // rowFor returns row 0 for each.
    if (&row == &kSpeakerRows[0])
        return row.name;
    return duvo::localization::translate(row.name);
}

} // namespace

// Each field calls rowFor again; every call is only a bounds check and an index into the constant
// table.
SpeakerDescription::SpeakerDescription(SpeakerId speakerId)
    : id(speakerId), x(rowFor(speakerId).x), y(rowFor(speakerId).y), z(rowFor(speakerId).z),
      maxFrequency(rowFor(speakerId).maxFrequency), abbreviation(rowFor(speakerId).abbreviation),
      name(longNameFor(speakerId))
{
}

} // namespace duvo::audio
