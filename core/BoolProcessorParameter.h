#pragma once

#include "core/TypedProcessorParameter.h"

#include <string>

namespace duvo::audio
{

// An on/off parameter whose texts are the translated "Off" and "On", fixed when it is initialised.
// initialize allocates (owner's constructor, never the audio thread); the rest is as
// TypedProcessorParameter<bool>: lock- and allocation-free on any thread.
class BoolProcessorParameter : public TypedProcessorParameter<bool, void>
{
public:
    BoolProcessorParameter() = default;
    ~BoolProcessorParameter() override;

    using TypedProcessorParameter<bool, void>::initialize;

    void initialize(std::string const& parameterName, std::string const& parameterUnit, bool defaultVal);
};

} // namespace duvo::audio
