// The host parameter bridge over the engine's whole parameter table: every parameter the host lists has
// a finite value and default within 0..1, survives a host round trip unchanged, and reads its own text back.

#include "WrapperRig.h"
#include "plugin/ParameterWrapper.h"
#include "plugin/ProcessorWrapper.h"
#include "reverb/ReverberationParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace engine_parameter_bridge_test
{

namespace
{

// The engine's parameter set (all 93 ids) in a plain processor.
class EngineParameterProcessor : public duvo::audio::BaseAudioProcessor
{
public:
    EngineParameterProcessor() : engineParameters(true)
    {
        engineParameters.registerParameters([this](int id, duvo::audio::ProcessorParameter* p)
                                            { addParameter(id, p); });
    }

    duvo::audio::ReverberationParameters engineParameters;
};

// The engine's parameters behind the host wrapper.
struct EngineRig : duvo::test::WrapperRig<EngineParameterProcessor>
{
    EngineRig() : WrapperRig(std::make_shared<EngineParameterProcessor>()) {}
};

TEST(EngineParameterBridge, EveryHostParameterMapsItsValueAndTextBackToItself)
{
    EngineRig rig;
    auto& processor = rig.processor;
    auto& wrapper = rig.wrapper;
    ASSERT_EQ(wrapper.getParameters().size(), 93);

    for (auto* hostParameter : wrapper.getParameters())
    {
        auto& p = *dynamic_cast<duvo::ParameterWrapper*>(hostParameter);
        int const id = p.getParameterIndex();
        auto const description = processor->getParameterDescription(id);
        SCOPED_TRACE(description.name);

        float const value = p.getValue();
        ASSERT_TRUE(std::isfinite(value));
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
        EXPECT_GE(p.getDefaultValue(), 0.0f);
        EXPECT_LE(p.getDefaultValue(), 1.0f);
        if (description.discrete)
        {
            EXPECT_EQ(p.getNumSteps(),
                      static_cast<int>(std::lround(description.maxValue - description.minValue)) + 1);
        }

        float const plain = processor->getParameterValue(id);
        p.setValue(value);
        EXPECT_NEAR(processor->getParameterValue(id), plain, std::abs(plain) * 1e-5f + 1e-5f);
    }
}

// The values a host can show for a parameter: every step of a switch or choice, 65 points across the
// range of a continuous one.
std::vector<float> valuesAcross(juce::AudioProcessorParameter const& p)
{
    int const points = p.isDiscrete() ? p.getNumSteps() : 65;
    std::vector<float> values;
    for (int k = 0; k < points; ++k)
        values.push_back(static_cast<float>(k) / static_cast<float>(points - 1));
    return values;
}

// A host that lets the user type a value, or stores automation as text: the text shown for a value parses
// back to a value that shows the same text, for every parameter.
TEST(EngineParameterBridge, EveryShownTextParsesBackToTheSameText)
{
    EngineRig rig;
    auto& wrapper = rig.wrapper;
    ASSERT_EQ(wrapper.getParameters().size(), 93);

    int checked = 0;
    for (auto* p : wrapper.getParameters())
        for (float const value : valuesAcross(*p))
        {
            juce::String const shown = p->getText(value, 0);
            float const parsed = p->getValueForText(shown);
            EXPECT_EQ(p->getText(parsed, 0), shown) << p->getName(100) << " at " << value;
            // Ignoring case and surrounding blanks reads the same value.
            EXPECT_EQ(p->getValueForText("  " + shown.toUpperCase() + " "), parsed) << p->getName(100);
            ++checked;
        }
    EXPECT_GT(checked, 93 * 2);
}

} // namespace

} // namespace engine_parameter_bridge_test
