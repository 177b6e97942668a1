#pragma once

#include "ui/components/EqualizerCurveEditor.h"

#include <array>
#include <functional>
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

    // A parameter's value by id.
    using ValueOf = std::function<float(int)>;
    // A parameter's range by id: (id, minimum, maximum).
    using RangeOf = std::function<void(int, float&, float&)>;
    // The slope the second algorithm's decay shelves always have, dB per octave.
    static constexpr float fixedShelfSlope = 18.0f;

    // An equaliser band as the curve editor draws it, from the parameters of the block at base.
    static BandDefinition equalizerBand(int base, int band, ValueOf const& value);
    // A decay band as the decay editor draws it, from the decay block at base: gains and slopes converted
    // from percentages; with the second algorithm (firstAlgorithm false) only the shelves work, at the fixed
    // slope.
    static BandDefinition decayBand(int base, int band, bool firstAlgorithm, ValueOf const& value);
    // The parameter values of a band definition the user drew (ids of the block at base, in slot order),
    // each within its parameter's range; the definition is corrected to what the values give. A fixed slope
    // belongs to the algorithm, not to a parameter: it yields no value.
    static std::vector<std::pair<int, float>> bandValues(bool decay, int base, int band,
                                                         BandDefinition& definition, RangeOf const& range);
    // The decay editor's grid for the frequency range: horizontal lines every 10 % of the reverb time from
    // 50 % to 190 %, vertical lines at 20, 30, .. 100, 200, .. Hz, each as a share of the editor's extent.
    static void decayGrid(float lowerFrequency, float upperFrequency, std::vector<float>& horizontal,
                          std::vector<float>& vertical);

    // Decay conversions between parameter percentages and band decibels.
    static float timePercentToDecibel(float percent);
    static float decibelToTimePercent(float decibel);
    static float slopePercentToDecibel(float percent);
    static float decibelToSlopePercent(float decibel);
};

} // namespace duvo::audio
