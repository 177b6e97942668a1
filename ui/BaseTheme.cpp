#include "ui/BaseTheme.h"

namespace duvo
{

juce::Colour BaseTheme::getShadowColour()
{
    return juce::Colours::transparentBlack;
}

float BaseTheme::getFontScaling()
{
    return 1.0f;
}

} // namespace duvo
