/*
 * Holds the engine's parameter table as compile-time data and sets up parameter objects from it.
 * The helpers real, toggle and choice fill one row each with the fields its kind needs, and a
 * static_assert checks at compile time that every row's id equals its index. Lookup by id then
 * indexes the array directly. Each setUp overload fetches its row through a kind check, so a row
 * can only initialise the parameter type it describes. forwardValues copies current values between
 * two processors for the ids both of them have.
 */
#include "reverb/ReverbParameterTable.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace duvo::audio
{

namespace
{

// Scale codes stored in each row's scale field and passed unchanged to the float parameter's
// initialize.
constexpr std::uint32_t linear = 0;
constexpr std::uint32_t logarithmic = 1;

// Choice texts for "Algorithm". Their count sets the row's maximum: 2 texts give the range 0..1.
constexpr std::array<std::string_view, 2> algorithmTexts{"Vized Iviz", "Zozaro Zozi"};

// One text per reflection pattern: 15 texts, range 0..14. The default 12.0f in row 7 selects "Wide
// (medium)".
constexpr std::array<std::string_view, 15> earlyReflectionsTypeTexts{
    "Room",       "Hall (near)",  "Hall (middle)", "Hall (far)",        "Chamber",
    "Mono plate", "Stereo plate", "Outdoor",       "Digital 1 (short)", "Digital 2 (long)",
    "Tiled",      "Wide (short)", "Wide (medium)", "Wide (long)",       "Reverse"};

// Builds a Float row with no choice texts. Scale is linear unless given. Decimals is the display
// precision handed to initialize.
constexpr ReverbParameterDeclaration real(int id, std::string_view name, std::string_view unit,
                                          float minValue, float maxValue, float defaultValue,
                                          std::int32_t decimals, std::uint32_t scale = linear)
{
    return {id,    name, ReverbParameterKind::Float, unit, minValue, maxValue, defaultValue, decimals,
            scale, {}};
}

// Builds a Bool row over 0..1 with the default stored as 1.0 or 0.0. setUp reads it back as
// defaultValue != 0.
constexpr ReverbParameterDeclaration toggle(int id, std::string_view name, bool defaultValue)
{
    return {id, name, ReverbParameterKind::Bool, "", 0.0f, 1.0f, defaultValue ? 1.0f : 0.0f, 0, linear, {}};
}

// The maximum is the last text index. The span points into a namespace-scope array, so the row's
// views stay valid for the program's lifetime.
constexpr ReverbParameterDeclaration choice(int id, std::string_view name, ReverbParameterKind kind,
                                            std::span<std::string_view const> texts, float defaultValue)
{
    return {id, name, kind, "", 0.0f, static_cast<float>(texts.size() - 1), defaultValue, 0, linear, texts};
}

// One row per parameter, in id order. Blocks: 0-17 main, 18-36 decay equaliser, 37-55 output equaliser,
// 56-74 input equaliser, 75-92 pan and divergence of the dry, reverb and early-reflection paths.
constexpr std::array<ReverbParameterDeclaration, ReverbParameterTable::numParameters> declarations{{
    real(0, "Dry Level", "dB", -48.0f, 18.0f, 0.0f, 1),
    toggle(1, "Dry Mute", true),
    real(2, "Reverb Level", "dB", -48.0f, 18.0f, 0.0f, 1),
    toggle(3, "Reverb Mute", false),
    real(4, "ER Boost", "dB", -48.0f, 18.0f, 0.0f, 1),
    toggle(5, "ER Mute", false),
    choice(6, "Algorithm", ReverbParameterKind::Algorithm, algorithmTexts, 0.0f),
    choice(7, "EarlyReflectionsType", ReverbParameterKind::EarlyReflectionsType, earlyReflectionsTypeTexts,
           12.0f),
    real(8, "Reverb Time", "s", 0.1f, 32.0f, 2.0f, 1),
    toggle(9, "Freeze", false),
    real(10, "Room Size", "%", 0.0f, 100.0f, 40.0f, 1),
    real(11, "Pre-Delay", "ms", 0.0f, 500.0f, 0.0f, 1),
    real(12, "Spread", "%", 0.0f, 150.0f, 100.0f, 1),
    real(13, "Dispersion", "%", 0.0f, 100.0f, 0.0f, 1),
    real(14, "Swirl", "%", -100.0f, 100.0f, 0.0f, 1),
    real(15, "Bloom", "%", 25.0f, 200.0f, 100.0f, 1),
    real(16, "Modulation Rate", "Hz", 0.1f, 5.0f, 1.0f, 1),
    real(17, "Modulation Depth", "Hz", 0.0f, 100.0f, 0.0f, 1),
    toggle(18, "Decay Low Cut Enable", false),
    real(19, "Decay Low Cut Frequency", "Hz", 20.0f, 20000.0f, 20.0f, 0, logarithmic),
    real(20, "Decay Low Cut Slope", "%/oct.", 10.0f, 99.0f, 50.0f, 1),
    toggle(21, "Decay Low Shelf Enable", false),
    real(22, "Decay Low Shelf Frequency", "Hz", 20.0f, 20000.0f, 200.0f, 0, logarithmic),
    real(23, "Decay Low Shelf Time", "%", 50.0f, 200.0f, 100.0f, 1),
    real(24, "Decay Low Shelf Slope", "%/oct.", 10.0f, 99.0f, 50.0f, 1),
    toggle(25, "Decay Peak Enable", false),
    real(26, "Decay Peak Frequency", "Hz", 20.0f, 20000.0f, 2000.0f, 0, logarithmic),
    real(27, "Decay Peak Time", "%", 50.0f, 200.0f, 100.0f, 1),
    real(28, "Decay Peak BandWidth", "oct.", 0.01f, 8.0f, 1.0f, 2),
    real(29, "Decay Peak Slope", "%/oct.", 25.0f, 99.0f, 75.0f, 1),
    toggle(30, "Decay High Shelf Enable", false),
    real(31, "Decay High Shelf Frequency", "Hz", 20.0f, 20000.0f, 5000.0f, 0, logarithmic),
    real(32, "Decay High Shelf Time", "%", 50.0f, 200.0f, 75.0f, 1),
    real(33, "Decay High Shelf Slope", "%/oct.", 10.0f, 99.0f, 50.0f, 1),
    toggle(34, "Decay High Cut Enable", true),
    real(35, "Decay High Cut Frequency", "Hz", 20.0f, 20000.0f, 3500.0f, 0, logarithmic),
    real(36, "Decay High Cut Slope", "%/oct.", 10.0f, 99.0f, 50.0f, 1),
    toggle(37, "EQ Low Cut Enable", false),
    real(38, "EQ Low Cut Frequency", "Hz", 20.0f, 20000.0f, 20.0f, 0, logarithmic),
    real(39, "EQ Low Cut Slope", "dB/oct.", 3.0f, 48.0f, 24.0f, 1),
    toggle(40, "EQ Low Shelf Enable", false),
    real(41, "EQ Low Shelf Frequency", "Hz", 20.0f, 20000.0f, 200.0f, 0, logarithmic),
    real(42, "EQ Low Shelf Gain", "dB", -12.0f, 12.0f, 0.0f, 1),
    real(43, "EQ Low Shelf Slope", "dB/oct.", 3.0f, 48.0f, 12.0f, 1),
    toggle(44, "EQ Peak Enable", false),
    real(45, "EQ Peak Frequency", "Hz", 20.0f, 20000.0f, 2000.0f, 0, logarithmic),
    real(46, "EQ Peak Gain", "dB", -12.0f, 12.0f, 0.0f, 1),
    real(47, "EQ Peak BandWidth", "oct.", 0.01f, 8.0f, 1.0f, 2),
    real(48, "EQ Peak Slope", "dB/oct.", 3.0f, 48.0f, 12.0f, 1),
    toggle(49, "EQ High Shelf Enable", false),
    real(50, "EQ High Shelf Frequency", "Hz", 20.0f, 20000.0f, 2000.0f, 0, logarithmic),
    real(51, "EQ High Shelf Gain", "dB", -12.0f, 12.0f, 0.0f, 1),
    real(52, "EQ High Shelf Slope", "dB/oct.", 3.0f, 48.0f, 12.0f, 1),
    toggle(53, "EQ High Cut Enable", true),
    real(54, "EQ High Cut Frequency", "Hz", 20.0f, 20000.0f, 3500.0f, 0, logarithmic),
    real(55, "EQ High Cut Slope", "dB/oct.", 3.0f, 48.0f, 12.0f, 1),
    toggle(56, "In-EQ Low Cut Enable", false),
    real(57, "In-EQ Low Cut Frequency", "Hz", 20.0f, 20000.0f, 20.0f, 0, logarithmic),
    real(58, "In-EQ Low Cut Slope", "dB/oct.", 3.0f, 48.0f, 24.0f, 0),
    toggle(59, "In-EQ Low Shelf Enable", false),
    real(60, "In-EQ Low Shelf Frequency", "Hz", 20.0f, 20000.0f, 200.0f, 0, logarithmic),
    real(61, "In-EQ Low Shelf Gain", "dB", -12.0f, 12.0f, 0.0f, 1),
    real(62, "In-EQ Low Shelf Slope", "dB/oct.", 3.0f, 48.0f, 12.0f, 1),
    toggle(63, "In-EQ Peak Enable", false),
    real(64, "In-EQ Peak Frequency", "Hz", 20.0f, 20000.0f, 2000.0f, 0, logarithmic),
    real(65, "In-EQ Peak Gain", "dB", -12.0f, 12.0f, 0.0f, 1),
    real(66, "In-EQ Peak BandWidth", "oct.", 0.01f, 8.0f, 1.0f, 2),
    real(67, "In-EQ Peak Slope", "dB/oct.", 3.0f, 48.0f, 12.0f, 1),
    toggle(68, "In-EQ High Shelf Enable", false),
    real(69, "In-EQ High Shelf Frequency", "Hz", 20.0f, 20000.0f, 2000.0f, 0, logarithmic),
    real(70, "In-EQ High Shelf Gain", "dB", -12.0f, 12.0f, 0.0f, 1),
    real(71, "In-EQ High Shelf Slope", "dB/oct.", 3.0f, 48.0f, 12.0f, 1),
    toggle(72, "In-EQ High Cut Enable", false),
    real(73, "In-EQ High Cut Frequency", "Hz", 20.0f, 20000.0f, 3500.0f, 0, logarithmic),
    real(74, "In-EQ High Cut Slope", "dB/oct.", 3.0f, 48.0f, 12.0f, 1),
    real(75, "Dry Left/Right Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(76, "Dry Back/Front Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(77, "Dry Bottom/Top Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(78, "Dry Left/Right Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
    real(79, "Dry Back/Front Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
    real(80, "Dry Bottom/Top Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
    real(81, "Reverb Left/Right Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(82, "Reverb Back/Front Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(83, "Reverb Bottom/Top Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(84, "Reverb Left/Right Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
    real(85, "Reverb Back/Front Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
    real(86, "Reverb Bottom/Top Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
    real(87, "ER Left/Right Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(88, "ER Back/Front Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(89, "ER Bottom/Top Pan", "%", -100.0f, 100.0f, 0.0f, 1),
    real(90, "ER Left/Right Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
    real(91, "ER Back/Front Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
    real(92, "ER Bottom/Top Divergence", "%", 0.0f, 100.0f, 100.0f, 1),
}};

// Walks every row at compile time. The first row whose id differs from its position makes the
// check fail.
constexpr bool idsMatchIndices()
{
    for (std::size_t i = 0; i < declarations.size(); ++i)
        if (declarations[i].id != static_cast<int>(i))
            return false;
    return true;
}
// Makes direct indexing by id valid: inserting or removing a row without renumbering the rows
// after it stops compilation.
static_assert(idsMatchIndices(), "every row sits at the index of its id");

// Fetches the row and rejects a kind mismatch. For example, setting up a float parameter with id 1
// ("Dry Mute", a Bool row) throws std::logic_error. An id outside 0..92 throws std::out_of_range
// from getDeclaration first.
ReverbParameterDeclaration const& declarationOfKind(int id, ReverbParameterKind kind)
{
    ReverbParameterDeclaration const& d = ReverbParameterTable::getDeclaration(id);
    if (d.kind != kind)
        throw std::logic_error("Parameter " + std::to_string(id) + " has another type");
    return d;
}

// An empty name keeps the table's name. Otherwise the caller's override is used, copied into a
// std::string for initialize.
std::string nameOf(ReverbParameterDeclaration const& d, std::string_view name)
{
    return std::string(name.empty() ? d.name : name);
}

// Shared set-up for both enum-typed choice parameters.
template <typename E>
void setUpChoice(TypedProcessorParameter<E, void>& p, ReverbParameterDeclaration const& d,
                 std::string_view name)
{
    // Copies the English texts into owned strings, in table order, so text index i labels value i.
    std::vector<std::string> texts(d.choices.begin(), d.choices.end());
    // The default goes float → int → E. For example, row 7's 12.0f becomes the
    // EarlyReflectionsType value 12.
    p.initialize(nameOf(d, name), std::string(d.unit), texts,
                 static_cast<E>(static_cast<int>(d.defaultValue)));
}

} // namespace

// A view over the constant array, in id order, with no copy.
std::span<ReverbParameterDeclaration const> ReverbParameterTable::getDeclarations()
{
    return declarations;
}

// Rejects ids outside 0..numParameters-1 before indexing. Thanks to the static_assert, the row
// found has the requested id.
ReverbParameterDeclaration const& ReverbParameterTable::getDeclaration(int id)
{
    if (id < 0 || id >= numParameters)
        throw std::out_of_range("Parameter index");
    return declarations[static_cast<std::size_t>(id)];
}

// Only Float rows pass. Range, default, scale and decimals all come from the row, so every owner
// of this id gets identical settings.
void ReverbParameterTable::setUp(TypedProcessorParameter<float, void>& p, int id, std::string_view name)
{
    ReverbParameterDeclaration const& d = declarationOfKind(id, ReverbParameterKind::Float);
    p.initialize(nameOf(d, name), std::string(d.unit), d.minValue, d.maxValue, d.defaultValue, d.scale,
                 d.decimals);
}

// A Bool row has no unit text (an empty string), and its default becomes true for any nonzero
// stored value.
void ReverbParameterTable::setUp(BoolProcessorParameter& p, int id, std::string_view name)
{
    ReverbParameterDeclaration const& d = declarationOfKind(id, ReverbParameterKind::Bool);
    p.initialize(nameOf(d, name), std::string(d.unit), d.defaultValue != 0.0f);
}

// Algorithm rows only. Their texts and default come from algorithmTexts and row 6.
void ReverbParameterTable::setUp(TypedProcessorParameter<ReverbAlgorithm, void>& p, int id,
                                 std::string_view name)
{
    setUpChoice(p, declarationOfKind(id, ReverbParameterKind::Algorithm), name);
}

// EarlyReflectionsType rows only. Their texts and default come from earlyReflectionsTypeTexts and
// row 7.
void ReverbParameterTable::setUp(TypedProcessorParameter<EarlyReflectionsType, void>& p, int id,
                                 std::string_view name)
{
    setUpChoice(p, declarationOfKind(id, ReverbParameterKind::EarlyReflectionsType), name);
}

// Copies values for ids both processors hold, with `from` as the sender and notification off.
void ReverbParameterTable::forwardValues(BaseAudioProcessor& from, BaseAudioProcessor& to)
{
    // Only ids below both parameter counts are visited. For example, a target with 20 parameters
    // receives at most ids 0..19 from a source with 93.
    int const count = std::min(to.getNumOfParameters(), from.getNumOfParameters());
    // Both processors are asked per id, since a processor may not hold every id below its count.
    // An id one of them lacks is skipped rather than set.
    for (int id = 0; id < count; ++id)
        if (to.hasParameter(id) && from.hasParameter(id))
            to.setParameterValue(id, from.getParameterValue(id), &from, false);
}

} // namespace duvo::audio
