/*
 * Checks that the reverb engine's parameter objects match a parameter table written out
 * independently in this test. The objects are registered with a bare processor, and the test
 * compares their ids, names, units, ranges, defaults, decimals, scale and value texts against that
 * table. It also checks that the reduced set stops after id 55, the order of registration, the
 * size and round trip of the saved state, that changes too small to show are ignored, and
 * clamping, rounding and formatting. EngineParameterProcessor builds a ReverberationParameters
 * whose registration callback records each id and adds it to the processor, so every check can go
 * through either the processor's interface or the engine's own fields.
 */
#include "core/BaseAudioProcessor.h"
#include "core/Localization.h"
#include "core/MemoryStream.h"
#include "reverb/ReverbParameterTable.h"
#include "reverb/ReverberationParameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace reverberation_parameters_test
{
namespace
{

using namespace duvo::audio;
namespace Id = ReverbParameterId;

// The engine's parameter objects registered with a bare processor, recording the registration order.
class EngineParameterProcessor : public BaseAudioProcessor
{
public:
    // The flag picks the full set (93 parameters) or the reduced one (56); the tests below rely on
    // those two counts.
    explicit EngineParameterProcessor(bool fullParameterSet) : engine(fullParameterSet)
    {
        // The callback runs once per parameter the engine registers. The id is recorded before
        // addParameter, so registrationOrder is exactly the engine's own order.
        engine.registerParameters(
            [this](int id, ProcessorParameter* p)
            {
                registrationOrder.push_back(id);
                addParameter(id, p);
            });
    }

    // Declared before registrationOrder, so both members exist before the constructor body starts
    // registering.
    ReverberationParameters engine;
    std::vector<int> registrationOrder;
};

// Float rows are expected to be continuous; Bool and Choice rows are expected to be discrete and
// to have their value texts checked.
enum class Kind
{
    Float,
    Bool,
    Choice
};

// scale is 1 only for rows in Hz and 0 otherwise; choices is filled only for Choice rows.
struct Expected
{
    int id;
    std::string name;
    Kind kind;
    std::string unit;
    float minValue;
    float maxValue;
    float defaultValue;
    int decimals;
    int scale;
    std::vector<std::string> choices;
};

// A continuous row; scale defaults to 0, and the equaliser loop passes 1 for frequencies.
Expected real(int id, std::string name, std::string unit, float lo, float hi, float def, int decimals,
              int scale = 0)
{
    return {id, std::move(name), Kind::Float, std::move(unit), lo, hi, def, decimals, scale, {}};
}

// An on/off row: range 0 to 1, no decimals, default 1 or 0.
Expected toggle(int id, std::string name, bool def)
{
    return {id, std::move(name), Kind::Bool, "", 0.0f, 1.0f, def ? 1.0f : 0.0f, 0, 0, {}};
}

// The parameter table written out here, independently of the engine's: the main rows one by one, the
// equaliser blocks from their slot pattern, the pans from source and axis. Its ids are literal on purpose:
// hosts and saved states know the parameters by these numbers.
std::vector<Expected> expectedTable()
{
    // Ids 0 to 17, one row each, in id order.
    std::vector<Expected> t{
        real(0, "Dry Level", "dB", -48, 18, 0, 1),
        toggle(1, "Dry Mute", true),
        real(2, "Reverb Level", "dB", -48, 18, 0, 1),
        toggle(3, "Reverb Mute", false),
        real(4, "ER Boost", "dB", -48, 18, 0, 1),
        toggle(5, "ER Mute", false),
        {6, "Algorithm", Kind::Choice, "", 0, 1, 0, 0, 0, {"Vized Iviz", "Zozaro Zozi"}},
        {7,
         "EarlyReflectionsType",
         Kind::Choice,
         "",
         0,
         14,
         12,
         0,
         0,
         {"Room", "Hall (near)", "Hall (middle)", "Hall (far)", "Chamber", "Mono plate", "Stereo plate",
          "Outdoor", "Digital 1 (short)", "Digital 2 (long)", "Tiled", "Wide (short)", "Wide (medium)",
          "Wide (long)", "Reverse"}},
        real(8, "Reverb Time", "s", 0.1f, 32, 2, 1),
        toggle(9, "Freeze", false),
        real(10, "Room Size", "%", 0, 100, 40, 1),
        real(11, "Pre-Delay", "ms", 0, 500, 0, 1),
        real(12, "Spread", "%", 0, 150, 100, 1),
        real(13, "Dispersion", "%", 0, 100, 0, 1),
        real(14, "Swirl", "%", -100, 100, 0, 1),
        real(15, "Bloom", "%", 25, 200, 100, 1),
        real(16, "Modulation Rate", "Hz", 0.1f, 5, 1, 1),
        real(17, "Modulation Depth", "Hz", 0, 100, 0, 1),
    };

    // One column of a slot: the same slot has a different range and default in the decay block
    // than in the two gain equalisers.
    struct Band
    {
        std::string unit;
        float lo, hi, def;
        int decimals;
    };
    // An empty decayName means the decay block reuses name; for example, slot 5 becomes "Decay Low
    // Shelf Time" but "EQ Low Shelf Gain".
    struct Slot
    {
        std::string name;      // output and input equaliser
        std::string decayName; // decay equaliser
        Kind kind;
        Band eq;
        Band decay;
    };
    Band const freq20{"Hz", 20, 20000, 20, 0}, freq200{"Hz", 20, 20000, 200, 0},
        freq2k{"Hz", 20, 20000, 2000, 0}, freq3k5{"Hz", 20, 20000, 3500, 0}, freq5k{"Hz", 20, 20000, 5000, 0};
    // off is value-initialised (empty unit, every number 0), so a Bool slot built from it defaults
    // to Off; on gives a default of 1.
    Band const slope12{"dB/oct.", 3, 48, 12, 1}, slope24{"dB/oct.", 3, 48, 24, 1},
        decaySlope{"%/oct.", 10, 99, 50, 1}, gain{"dB", -12, 12, 0, 1}, time100{"%", 50, 200, 100, 1},
        width{"oct.", 0.01f, 8, 1, 2}, off{}, on{"", 0, 1, 1, 0};
    // 19 slots; a slot's index is its offset inside each equaliser block, and the other tests
    // reach these offsets through EqualizerParameters' slot constants.
    std::vector<Slot> const slots{
        {"Low Cut Enable", "", Kind::Bool, off, off},
        {"Low Cut Frequency", "", Kind::Float, freq20, freq20},
        {"Low Cut Slope", "", Kind::Float, slope24, decaySlope},
        {"Low Shelf Enable", "", Kind::Bool, off, off},
        {"Low Shelf Frequency", "", Kind::Float, freq200, freq200},
        {"Low Shelf Gain", "Low Shelf Time", Kind::Float, gain, time100},
        {"Low Shelf Slope", "", Kind::Float, slope12, decaySlope},
        {"Peak Enable", "", Kind::Bool, off, off},
        {"Peak Frequency", "", Kind::Float, freq2k, freq2k},
        {"Peak Gain", "Peak Time", Kind::Float, gain, time100},
        {"Peak BandWidth", "", Kind::Float, width, width},
        {"Peak Slope", "", Kind::Float, slope12, {"%/oct.", 25, 99, 75, 1}},
        {"High Shelf Enable", "", Kind::Bool, off, off},
        {"High Shelf Frequency", "", Kind::Float, freq2k, freq5k},
        {"High Shelf Gain", "High Shelf Time", Kind::Float, gain, {"%", 50, 200, 75, 1}},
        {"High Shelf Slope", "", Kind::Float, slope12, decaySlope},
        {"High Cut Enable", "", Kind::Bool, on, on},
        {"High Cut Frequency", "", Kind::Float, freq3k5, freq3k5},
        {"High Cut Slope", "", Kind::Float, slope12, decaySlope},
    };
    struct Block
    {
        int base;
        std::string prefix;
    };
    // Three blocks of 19 ids each: Decay 18 to 36, EQ 37 to 55, In-EQ 56 to 74. For example, Decay
    // Peak Time is 18 + 9 = 27.
    for (Block const& block : {Block{18, "Decay"}, Block{37, "EQ"}, Block{56, "In-EQ"}})
    {
        for (int k = 0; k < 19; ++k)
        {
            Slot const& s = slots[static_cast<std::size_t>(k)];
            bool const decay = block.base == 18;
            Band b = decay ? s.decay : s.eq;
            if (block.base == 56 && k == 2)
                b.decimals = 0; // the input equaliser's low-cut slope shows no decimals
            if (block.base == 56 && k == 16)
                b.def = 0; // the input equaliser's high cut starts switched off
            // Only the decay block takes decayName; the output and input equalisers share name.
            std::string const slotName = decay && !s.decayName.empty() ? s.decayName : s.name;
            std::string const name = block.prefix + " " + slotName;
            // Toggles take their default from the Band; In-EQ High Cut Enable (56 + 16 = 72)
            // therefore starts Off because of the override above.
            if (s.kind == Kind::Bool)
                t.push_back(toggle(block.base + k, name, b.def != 0));
            else
                t.push_back(real(block.base + k, name, b.unit, b.lo, b.hi, b.def, b.decimals,
                                 b.unit == "Hz" ? 1 : 0));
        }
    }

    // Six rows per source from id 75: Dry 75 to 80, Reverb 81 to 86, ER 87 to 92.
    std::vector<std::string> const sources{"Dry", "Reverb", "ER"};
    std::vector<std::string> const axes{"Left/Right Pan",        "Back/Front Pan",
                                        "Bottom/Top Pan",        "Left/Right Divergence",
                                        "Back/Front Divergence", "Bottom/Top Divergence"};
    // Axes 0 to 2 are pans (range -100 to 100, default 0); axes 3 to 5 are divergences (range 0 to
    // 100, default 100). For example, id 75 + 12 + 5 = 92 is "ER Bottom/Top Divergence" with
    // default 100.
    for (int s = 0; s < 3; ++s)
        for (int a = 0; a < 6; ++a)
            t.push_back(real(75 + 6 * s + a,
                             sources[static_cast<std::size_t>(s)] + " " + axes[static_cast<std::size_t>(a)],
                             "%", a < 3 ? -100.0f : 0.0f, 100, a < 3 ? 0.0f : 100.0f, 1));
    // 18 main rows, 57 equaliser rows and 18 pan rows: 93 in all.
    return t;
}

// The 93 names by id, written out in full (the table above builds most of them from parts).
// clang-format off
std::vector<std::string> const expectedNames{
    "Dry Level", "Dry Mute", "Reverb Level", "Reverb Mute", "ER Boost", "ER Mute", "Algorithm",
    "EarlyReflectionsType", "Reverb Time", "Freeze", "Room Size", "Pre-Delay", "Spread", "Dispersion", "Swirl",
    "Bloom", "Modulation Rate", "Modulation Depth", "Decay Low Cut Enable", "Decay Low Cut Frequency",
    "Decay Low Cut Slope", "Decay Low Shelf Enable", "Decay Low Shelf Frequency", "Decay Low Shelf Time",
    "Decay Low Shelf Slope", "Decay Peak Enable", "Decay Peak Frequency", "Decay Peak Time",
    "Decay Peak BandWidth", "Decay Peak Slope", "Decay High Shelf Enable", "Decay High Shelf Frequency",
    "Decay High Shelf Time", "Decay High Shelf Slope", "Decay High Cut Enable", "Decay High Cut Frequency",
    "Decay High Cut Slope", "EQ Low Cut Enable", "EQ Low Cut Frequency", "EQ Low Cut Slope", "EQ Low Shelf Enable",
    "EQ Low Shelf Frequency", "EQ Low Shelf Gain", "EQ Low Shelf Slope", "EQ Peak Enable", "EQ Peak Frequency",
    "EQ Peak Gain", "EQ Peak BandWidth", "EQ Peak Slope", "EQ High Shelf Enable", "EQ High Shelf Frequency",
    "EQ High Shelf Gain", "EQ High Shelf Slope", "EQ High Cut Enable", "EQ High Cut Frequency",
    "EQ High Cut Slope", "In-EQ Low Cut Enable", "In-EQ Low Cut Frequency", "In-EQ Low Cut Slope",
    "In-EQ Low Shelf Enable", "In-EQ Low Shelf Frequency", "In-EQ Low Shelf Gain", "In-EQ Low Shelf Slope",
    "In-EQ Peak Enable", "In-EQ Peak Frequency", "In-EQ Peak Gain", "In-EQ Peak BandWidth", "In-EQ Peak Slope",
    "In-EQ High Shelf Enable", "In-EQ High Shelf Frequency", "In-EQ High Shelf Gain", "In-EQ High Shelf Slope",
    "In-EQ High Cut Enable", "In-EQ High Cut Frequency", "In-EQ High Cut Slope", "Dry Left/Right Pan",
    "Dry Back/Front Pan", "Dry Bottom/Top Pan", "Dry Left/Right Divergence", "Dry Back/Front Divergence",
    "Dry Bottom/Top Divergence", "Reverb Left/Right Pan", "Reverb Back/Front Pan", "Reverb Bottom/Top Pan",
    "Reverb Left/Right Divergence", "Reverb Back/Front Divergence", "Reverb Bottom/Top Divergence",
    "ER Left/Right Pan", "ER Back/Front Pan", "ER Bottom/Top Pan", "ER Left/Right Divergence",
    "ER Back/Front Divergence", "ER Bottom/Top Divergence"};
// clang-format on

void expectMatches(ParameterDescription const& d, Expected const& e, std::string const& expectedName)
{
    // The name is passed separately from the row so that the reduced set can expect another name
    // for the same id. Every row is expected to be automatable and not meta.
    SCOPED_TRACE("id " + std::to_string(e.id));
    EXPECT_TRUE(d.exists);
    EXPECT_EQ(d.name, expectedName);
    EXPECT_EQ(d.unit, e.unit);
    EXPECT_EQ(d.minValue, e.minValue);
    EXPECT_EQ(d.maxValue, e.maxValue);
    EXPECT_EQ(d.defaultValue, e.defaultValue);
    EXPECT_EQ(d.decimals, e.decimals);
    EXPECT_EQ(d.scale, e.scale);
    EXPECT_EQ(d.discrete, e.kind != Kind::Float);
    EXPECT_FALSE(d.meta);
    EXPECT_TRUE(d.automatable);
}

// Float rows have no texts checked here. A Choice row must give each choice's text for its index
// and the translated "Invalid" one step past the last choice.
void expectTexts(BaseAudioProcessor const& p, Expected const& e)
{
    SCOPED_TRACE("id " + std::to_string(e.id));
    if (e.kind == Kind::Choice)
    {
        for (std::size_t v = 0; v < e.choices.size(); ++v)
            EXPECT_EQ(p.formatParameterValue(e.id, static_cast<float>(v)), e.choices[v]);
        EXPECT_EQ(p.formatParameterValue(e.id, static_cast<float>(e.choices.size())),
                  duvo::localization::translate("Invalid"));
    }
    else if (e.kind == Kind::Bool)
    {
        EXPECT_EQ(p.formatParameterValue(e.id, 0.0f), duvo::localization::translate("Off"));
        EXPECT_EQ(p.formatParameterValue(e.id, 1.0f), duvo::localization::translate("On"));
    }
}

// Each row's name is first checked against the written-out list, so a slip in the table's builder
// fails as the test table's own fault before any engine comparison. After that come the
// description, the texts, a current value equal to the default, and the name the engine object
// itself carries.
TEST(ReverberationParameters, FullSetMatchesTheExpectedTable)
{
    EngineParameterProcessor p(true);
    std::vector<Expected> const table = expectedTable();
    ASSERT_EQ(table.size(), 93u);
    ASSERT_EQ(p.getNumOfParameters(), 93);
    for (Expected const& e : table)
    {
        ASSERT_EQ(e.name, expectedNames[static_cast<std::size_t>(e.id)]) << "test table, id " << e.id;
        expectMatches(p.getParameterDescription(e.id), e, e.name);
        expectTexts(p, e);
        EXPECT_EQ(p.getParameterValue(e.id), e.defaultValue) << "id " << e.id;
        EXPECT_EQ(p.engine.getParameter(e.id).name, e.name) << "id " << e.id;
    }
}

// The reduced set registers ids 0 to 55; only id 12 is named differently, as "Stereo Spread".
TEST(ReverberationParameters, ReducedSetEndsAtTheOutputEqualiser)
{
    EngineParameterProcessor p(false);
    std::vector<Expected> const table = expectedTable();
    ASSERT_EQ(p.getNumOfParameters(), 56);
    for (int id = 0; id < 56; ++id)
    {
        Expected const& e = table[static_cast<std::size_t>(id)];
        expectMatches(p.getParameterDescription(id), e, id == 12 ? "Stereo Spread" : e.name);
        expectTexts(p, e);
    }
    // The first and last ids of the input equaliser (56, 74) and of the pans (75, 92). Each must
    // be absent: its description reports no existence, 2 decimals and an empty name, and setting
    // it throws.
    for (int id : {56, 74, 75, 92})
    {
        EXPECT_FALSE(p.hasParameter(id));
        ParameterDescription const d = p.getParameterDescription(id);
        EXPECT_FALSE(d.exists);
        EXPECT_EQ(d.decimals, 2);
        EXPECT_TRUE(d.name.empty());
        EXPECT_THROW(p.setParameterValue(id, 1.0f, nullptr, false), std::out_of_range);
    }
    // The input equaliser stays as constructed; pans and divergences are set up but not registered.
    EXPECT_TRUE(p.engine.inputEqualizer.highCutFrequency.name.empty());
    // Never set up from the table in the reduced set, so the parameter keeps an empty name and a
    // value of 0.
    EXPECT_EQ(p.engine.inputEqualizer.highCutFrequency.getAsFloatValue(), 0.0f);
    // The pans, by contrast, carry their table name and default even though the processor never
    // sees them.
    EXPECT_EQ(p.engine.earlyReflectionsPanning.divergenceZ.name, "ER Bottom/Top Divergence");
    EXPECT_EQ(p.engine.earlyReflectionsPanning.divergenceZ.getAsFloatValue(), 100.0f);
}

TEST(ReverberationParameters, RegistersInConstructionOrder)
{
    auto range = [](int first, int last)
    {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
        return ids;
    };
    // The engine registers the main rows in this order, not in id order.
    std::vector<int> reduced{0, 2, 8, 9, 10, 12, 11, 16, 17, 4, 7, 1, 3, 5, 6, 14, 15, 13};
    std::vector<int> full = reduced;
    // Only the full set inserts the input equaliser (56 to 74) between the main rows and the
    // output equaliser.
    for (int id : range(56, 74))
        full.push_back(id);
    // Both sets then register the output equaliser (37 to 55) and the decay block (18 to 36), in
    // that order; the full set ends with the pans.
    for (auto* order : {&full, &reduced})
    {
        for (int id : range(37, 55))
            order->push_back(id);
        for (int id : range(18, 36))
            order->push_back(id);
    }
    for (int id : range(75, 92))
        full.push_back(id);

    EXPECT_EQ(EngineParameterProcessor(true).registrationOrder, full);
    EXPECT_EQ(EngineParameterProcessor(false).registrationOrder, reduced);
}

TEST(ReverberationParameters, StateStreamSizeAndRoundTrip)
{
    for (bool full : {true, false})
    {
        SCOPED_TRACE(full ? "full set" : "reduced set");
        EngineParameterProcessor source(full);
        int const n = source.getNumOfParameters();
        // A value away from the default for every parameter: the far end of its range.
        for (int id = 0; id < n; ++id)
        {
            float lo = 0, hi = 0;
            // Each parameter is moved to the far end of its range from its default: the low end if
            // the default is the maximum, otherwise the high end. For example, Dry Mute (default
            // 1) goes to 0 and Bloom (default 100) goes to 200. This is what makes the EXPECT_NE
            // after loading meaningful for every id.
            source.getParameterRange(id, lo, hi);
            float const def = source.getParameterDescription(id).defaultValue;
            source.setParameterValue(id, def == hi ? lo : hi, nullptr, false);
        }
        auto stream = std::make_shared<duvo::files::MemoryStream>();
        ASSERT_TRUE(source.saveState(stream));
        // The two lengths differ by 296 bytes, which is 8 × 37 for the 37 parameters only the full
        // set has.
        EXPECT_EQ(stream->getLength(), full ? 748 : 452);

        EngineParameterProcessor target(full);
        // Rewound so the load reads from the start of what was just written.
        stream->setPosition(0);
        ASSERT_TRUE(target.loadState(stream));
        for (int id = 0; id < n; ++id)
        {
            EXPECT_EQ(target.getParameterValue(id), source.getParameterValue(id)) << "id " << id;
            EXPECT_NE(target.getParameterValue(id), target.getParameterDescription(id).defaultValue)
                << "id " << id;
        }
    }
}

// The threshold is half a unit of the last shown decimal: with 0 decimals a move of 0.4 is dropped
// and 0.6 is taken; with 1 decimal, 0.04 is dropped and 0.4 is taken; with 2 decimals, 0.004 is
// dropped and 0.01 is taken.
TEST(ReverberationParameters, ChangesWithinHalfADisplayedDecimalAreIgnored)
{
    struct Case
    {
        int id;
        int decimals;
        float start;
        float tooSmall; // moves by less than half a unit of the last decimal
        float enough;
    };
    using Eq = EqualizerParameters;
    int const inputEq = ReverbParameterTable::inputEqualizerBase;
    int const outputEq = ReverbParameterTable::outputEqualizerBase;
    Case const cases[] = {
        {inputEq + Eq::lowCutSlopeSlot, 0, 24.0f, 24.4f, 24.6f},
        {outputEq + Eq::lowCutSlopeSlot, 1, 24.0f, 24.04f, 24.4f},
        {outputEq + Eq::peakBandwidthSlot, 2, 1.0f, 1.004f, 1.01f},
        {outputEq + Eq::lowCutFrequencySlot, 0, 100.0f, 100.3f, 101.0f},
    };
    EngineParameterProcessor p(true);
    for (Case const& c : cases)
    {
        SCOPED_TRACE("id " + std::to_string(c.id));
        ASSERT_EQ(p.getParameterDescription(c.id).decimals, c.decimals);
        p.setParameterValue(c.id, c.start, nullptr, false);
        ASSERT_EQ(p.getParameterValue(c.id), c.start);
        // Cleared by hand so that the flag afterwards reflects only the two moves being tested.
        p.engine.getParameter(c.id).changed = false;
        p.setParameterValue(c.id, c.tooSmall, nullptr, false);
        // A dropped change leaves the stored value at the start value, not at a rounded copy of
        // the new one.
        EXPECT_EQ(p.getParameterValue(c.id), c.start);
        EXPECT_FALSE(p.engine.getParameter(c.id).changed);
        p.setParameterValue(c.id, c.enough, nullptr, false);
        EXPECT_EQ(p.getParameterValue(c.id), c.enough);
        EXPECT_TRUE(p.engine.getParameter(c.id).changed);
    }
}

TEST(ReverberationParameters, ClampsRoundsAndFormats)
{
    EngineParameterProcessor p(true);
    // Values outside the range are clamped: Bloom 10 goes to its minimum of 25, and type 20 goes
    // to 14, the last of the 15 reflection types.
    p.setParameterValue(Id::bloom, 10.0f, nullptr, false);
    EXPECT_EQ(p.getParameterValue(Id::bloom), 25.0f);
    p.setParameterValue(Id::earlyReflectionsType, 20.0f, nullptr, false);
    EXPECT_EQ(p.getParameterValue(Id::earlyReflectionsType), 14.0f);
    EXPECT_EQ(p.engine.earlyReflectionsType.value.load(), EarlyReflectionsType::Reverse);
    // A choice rounds to the nearest index: 0.7 becomes 1, the second algorithm.
    p.setParameterValue(Id::algorithm, 0.7f, nullptr, false);
    EXPECT_EQ(p.engine.algorithm.value.load(), ReverbAlgorithm::Fdn);

    EXPECT_EQ(p.formatParameterValue(Id::earlyReflectionsType, 12.0f), "Wide (medium)");
    EXPECT_EQ(p.formatParameterValue(Id::algorithm, 1.0f), "Zozaro Zozi");
    EXPECT_EQ(p.formatParameterValue(Id::dryMute, 1.0f), duvo::localization::translate("On"));
    // Continuous values are formatted with the row's decimals and then its unit: one decimal for
    // dB, two for the bandwidth in octaves.
    EXPECT_EQ(p.formatParameterValue(Id::dryLevel, -6.0f), "-6.0 dB");
    int const peakBandwidth =
        ReverbParameterTable::outputEqualizerBase + EqualizerParameters::peakBandwidthSlot;
    EXPECT_EQ(p.formatParameterValue(peakBandwidth, 1.5f), "1.50 oct.");
}

TEST(ReverberationParameters, EveryOwnerSetsUpTheSameRow)
{
    // Another owner of id 12 and id 4 may rename them; range, default, decimals and scale stay the table's.
    TypedProcessorParameter<float, void> spread, level;
    // setUp fills range, default, decimals and scale from the table row, and takes the table's
    // name unless another name is passed, as for level here.
    ReverbParameterTable::setUp(spread, Id::spread);
    ReverbParameterTable::setUp(level, Id::earlyReflectionsBoost, "EarlyReflectionsLevel");
    EXPECT_EQ(spread.name, "Spread");
    EXPECT_EQ(level.name, "EarlyReflectionsLevel");
    EXPECT_EQ(level.minValue, -48.0f);
    EXPECT_EQ(level.maxValue, 18.0f);
    EXPECT_EQ(level.decimals, 1);

    BoolProcessorParameter wrongKind;
    // A parameter of another kind than the row's is rejected, and numParameters, one past the last
    // id, has no declaration.
    EXPECT_THROW(ReverbParameterTable::setUp(wrongKind, Id::spread), std::logic_error);
    EXPECT_THROW(ReverbParameterTable::getDeclaration(ReverbParameterTable::numParameters),
                 std::out_of_range);
}

} // namespace
} // namespace reverberation_parameters_test
