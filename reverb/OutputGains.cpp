#include "reverb/OutputGains.h"

#include "core/MathEx.h"

namespace duvo::audio
{

namespace
{

bool isOn(ProcessorParameter const& p)
{
    return p.getAsFloatValue() >= 0.5f;
}

} // namespace

void OutputGains::update(Path path, ReverberationParameters const& p, Panning const& panning)
{
    bool const muted = path == dry                ? isOn(p.dryMute)
                       : path == earlyReflections ? isOn(p.erMute) || isOn(p.freeze)
                                                  : isOn(p.reverbMute);
    float const levelDb = (path == dry ? p.dryLevel : p.reverbLevel).getAsFloatValue();
    PanningParameters const& pan = path == dry ? p.dryPanning : p.reverbPanning;
    float const level = muted ? 0.0f : MathEx::fromDecibel(levelDb);
    panning.getChannelGains(level, pan.panX.getAsFloatValue(), pan.panY.getAsFloatValue(),
                            pan.panZ.getAsFloatValue(), pan.divergenceX.getAsFloatValue(),
                            pan.divergenceY.getAsFloatValue(), pan.divergenceZ.getAsFloatValue(),
                            gains[path]);
}

void OutputGains::updateAll(ReverberationParameters const& parameters, Panning const& panning)
{
    for (Path path : {dry, reverb, earlyReflections})
        update(path, parameters, panning);
}

void OutputGains::updateChanged(ParameterChanges const& changed, ReverberationParameters const& parameters,
                                Panning const& panning)
{
    namespace Id = ReverbParameterId;
    // Ids 75 to 92 lie beyond the reduced table: their flags read as unchanged there.
    int const numPanning = PanningParameters::numParameters;
    if (changed.any(ReverbParameterTable::dryPanningBase, numPanning) || changed[Id::dryMute] ||
        changed[Id::dryLevel])
        update(dry, parameters, panning);
    bool const reverbPanChanged = changed.any(ReverbParameterTable::reverbPanningBase, numPanning);
    if (reverbPanChanged || changed[Id::reverbMute] || changed[Id::reverbLevel])
        update(reverb, parameters, panning);
    if (reverbPanChanged || changed[Id::earlyReflectionsMute] || changed[Id::freeze] ||
        changed[Id::reverbLevel])
        update(earlyReflections, parameters, panning);
}

void OutputGains::settle()
{
    // In place: the vectors keep their size (the output count), so nothing is allocated.
    previousGains = gains;
}

} // namespace duvo::audio
