#include "reverb/ReverberationParameters.h"

#include "reverb/ReverbParameterTable.h"

#include <stdexcept>
#include <string_view>

namespace duvo::audio
{

namespace
{

namespace Id = ReverbParameterId;

constexpr std::array<int, 18> mainConstructionOrder{Id::dryLevel,
                                                    Id::reverbLevel,
                                                    Id::reverbTime,
                                                    Id::freeze,
                                                    Id::roomSize,
                                                    Id::spread,
                                                    Id::preDelay,
                                                    Id::modulationRate,
                                                    Id::modulationDepth,
                                                    Id::earlyReflectionsBoost,
                                                    Id::earlyReflectionsType,
                                                    Id::dryMute,
                                                    Id::reverbMute,
                                                    Id::earlyReflectionsMute,
                                                    Id::algorithm,
                                                    Id::swirl,
                                                    Id::bloom,
                                                    Id::dispersion};

bool isInputEqualizerId(int id)
{
    return id >= ReverbParameterTable::inputEqualizerBase && id < ReverbParameterTable::panningBase;
}

} // namespace

ReverberationParameters::ReverberationParameters(bool full) : fullParameterSet(full)
{
    forEach(
        [this](int id, auto& p)
        {
            byId[static_cast<std::size_t>(id)] = &p;
            if (!fullParameterSet && isInputEqualizerId(id))
                return;
            std::string_view const name =
                (!fullParameterSet && id == ReverbParameterId::spread) ? "Stereo Spread" : "";
            ReverbParameterTable::setUp(p, id, name);
        });
}

void ReverberationParameters::registerParameters(std::function<void(int, ProcessorParameter*)> const& add)
{
    auto addRange = [&](int first, int count)
    {
        for (int id = first; id < first + count; ++id)
            add(id, byId[static_cast<std::size_t>(id)]);
    };
    for (int id : mainConstructionOrder)
        add(id, byId[static_cast<std::size_t>(id)]);
    if (fullParameterSet)
        addRange(ReverbParameterTable::inputEqualizerBase, EqualizerParameters::numParameters);
    addRange(ReverbParameterTable::outputEqualizerBase, EqualizerParameters::numParameters);
    addRange(ReverbParameterTable::decayEqualizerBase, EqualizerParameters::numParameters);
    if (fullParameterSet)
        addRange(ReverbParameterTable::dryPanningBase, 3 * PanningParameters::numParameters);
}

ProcessorParameter& ReverberationParameters::getParameter(int id)
{
    if (id < 0 || id >= ReverbParameterTable::numParameters)
        throw std::out_of_range("Parameter index");
    return *byId[static_cast<std::size_t>(id)];
}

} // namespace duvo::audio
