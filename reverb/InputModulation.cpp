#include "reverb/InputModulation.h"

#include "core/ModulationGenerator.h"

#include <algorithm>

namespace duvo::audio
{

float InputModulation::depthSeconds(float rate, float depthPercent)
{
    return (3.0f / rate) * (depthPercent / 100.0f) / 1000.0f;
}

void InputModulation::prepare(int maxBlockSize, ReverberationParameters const& parameters)
{
    // The deepest modulation: the slowest "Modulation Rate" at 100 % "Modulation Depth" (see update),
    // delay 0, so that moving either parameter never grows the line on the audio thread.
    float slowest = 0.0f;
    float fastest = 0.0f;
    parameters.modulationRate.getFloatParameterRange(slowest, fastest);
    float const deepest = depthSeconds(std::max(slowest, 1.0e-3f), 100.0f);
    delay.prepare(maxBlockSize, 2.0f * deepest);
}

void InputModulation::update(ReverberationParameters const& parameters)
{
    float const rate = parameters.modulationRate.getAsFloatValue();
    float const depth = depthSeconds(rate, parameters.modulationDepth.getAsFloatValue());
    // Every input channel moves alike (spread 1: one noise, in phase). Independent motions would make
    // the delay network's down-mix add the same sound with different delays, so a source on several
    // speakers would lose its top octaves in the tail, more or less depending on how long the
    // modulation has run since the last reset (a program chosen while playing sounded duller than the
    // same program loaded before playback).
    delay.setDelay(0.0f, ModulationGenerator::Random, depth, rate, 0.0f, 1.0f);
}

} // namespace duvo::audio
