/*
 * Sets up an on/off parameter as a two-choice typed parameter whose choice texts are filled in
 * when it is initialised.
 */
#include "core/BoolProcessorParameter.h"

#include "core/Localization.h"

#include <vector>

namespace duvo::audio
{

BoolProcessorParameter::~BoolProcessorParameter() = default;

void BoolProcessorParameter::initialize(std::string const& parameterName, std::string const& parameterUnit,
                                        bool defaultVal)
{
    // The texts are translated once, here, so the choices keep the language that is current when
    // initialize runs.
    std::vector<std::string> const choices{duvo::localization::translate("Off"),
                                           duvo::localization::translate("On")};
    TypedProcessorParameter<bool, void>::initialize(parameterName, parameterUnit, choices, defaultVal);
}

} // namespace duvo::audio
