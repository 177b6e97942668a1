#include "reverb/ReverberationParameters.h"

#include "reverb/ReverbParameterTable.h"

#include <stdexcept>
#include <string_view>

namespace duvo::audio
{

namespace
{

constexpr std::array<int, 18> mainConstructionOrder{0, 2, 8, 9, 10, 12, 11, 16, 17,
                                                    4, 7, 1, 3, 5,  6,  14, 15, 13};

bool isInputEqualizerId(int id)
{
    return id >= ReverbParameterTable::inputEqualizerBase && id < ReverbParameterTable::panningBase;
}

} // namespace

ReverberationParameters::ReverberationParameters(bool full) : fullParameterSet(full)
{
    static_assert(ReverbParameterTable::numParameters == std::tuple_size_v<decltype(byId)>);
    static_assert(decayEqualizerBase == ReverbParameterTable::decayEqualizerBase &&
                  outputEqualizerBase == ReverbParameterTable::outputEqualizerBase &&
                  inputEqualizerBase == ReverbParameterTable::inputEqualizerBase &&
                  dryPanningBase == ReverbParameterTable::dryPanningBase &&
                  reverbPanningBase == ReverbParameterTable::reverbPanningBase &&
                  earlyReflectionsPanningBase == ReverbParameterTable::earlyReflectionsPanningBase);

    forEach(
        [this](int id, auto& p)
        {
            byId[static_cast<std::size_t>(id)] = &p;
            if (!fullParameterSet && isInputEqualizerId(id))
                return;
            std::string_view const name = (!fullParameterSet && id == 12) ? "Stereo Spread" : "";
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
        addRange(inputEqualizerBase, EqualizerParameters::numParameters);
    addRange(outputEqualizerBase, EqualizerParameters::numParameters);
    addRange(decayEqualizerBase, EqualizerParameters::numParameters);
    if (fullParameterSet)
        addRange(dryPanningBase, 3 * PanningParameters::numParameters);
}

ProcessorParameter& ReverberationParameters::getParameter(int id)
{
    if (id < 0 || id >= ReverbParameterTable::numParameters)
        throw std::out_of_range("Parameter index");
    return *byId[static_cast<std::size_t>(id)];
}

} // namespace duvo::audio
