#pragma once

#include "ui/components/EqualizerCurveEditor.h"

#include <array>
#include <utility>
#include <vector>

namespace duvo::audio
{

// How a band block of the engine's parameters (19 parameters from a base: the output equaliser, the input
// equaliser or the decay equaliser) maps onto the five bands of a curve editor, and the conversions between
// the decay block's percentages and the decibels the decay editor draws. Pure functions and constant tables.
class ReverbBandMap
{
public:
    static constexpr int numBands = 5;
    using BandDefinition = EqualizerCurveEditor::BandDefinition;
    // The field of a band definition a value slot holds.
    using BandField = float BandDefinition::*;

    struct Layout
    {
        // Offset of the band's switch from the block base.
        int enableOffset;
        // The curve editor's band type while the switch is on.
        int typeWhenOn;
        // Hue of the band's colour.
        float hue;
        // Offsets of the value slots from the block base, with the field each holds; 0 ends the list.
        std::array<std::pair<int, BandField>, 4> slots;
    };

    // Band 0 low cut, 1 low shelf, 2 peak, 3 high shelf, 4 high cut (band must be 0 to 4).
    static Layout const& layout(int band);
    static bool isGainField(BandField field);
    static bool isSlopeField(BandField field);
    // The definition every band starts from before its fields are filled.
    static BandDefinition bandTemplate();

    // Parameter ids of a band's value slots (its gesture and reset set), in slot order; empty for a band
    // outside 0 to 4.
    static std::vector<int> getBandValueSlots(int base, int band);
    // The band whose value slot the parameter is in the block at base, and the field of the band's definition
    // the slot holds; false when the parameter is no value slot of that block.
    static bool findBandSlot(int base, int parameterIndex, int& band, BandField& field);

    // Decay conversions between parameter percentages and band decibels.
    static float timePercentToDecibel(float percent);
    static float decibelToTimePercent(float decibel);
    static float slopePercentToDecibel(float percent);
    static float decibelToSlopePercent(float decibel);
};

} // namespace duvo::audio
