#pragma once

#include "core/MultipleChoiceBase.h"
#include "core/PropertyContainer.h"

#include <type_traits>

namespace duvo
{

// A choice list over a property of type T (int, bool or an enumeration); choice ids are the values
// converted to int.
// Threads: message thread. Allocation: construction and convertToVariant; getChoiceId does not.
template <typename T> class MultipleChoiceRepresentation : public MultipleChoiceBase
{
public:
    MultipleChoiceRepresentation(int propertyId, std::string const& label,
                                 std::vector<std::tuple<T, std::string>> const& valueChoices)
        : MultipleChoiceBase(propertyId, label, toChoices(valueChoices))
    {
    }

    Variant convertToVariant(int choiceId) const override { return Variant(fromChoiceId(choiceId)); }

    // A property that is absent, or stored as another type, shows as choice 0.
    int getChoiceId(PropertyContainer* container) const override
    {
        if (container == nullptr)
            return 0;
        return static_cast<int>(container->getProperty<T>(propertyId, fromChoiceId(0)));
    }

private:
    static T fromChoiceId(int choiceId)
    {
        if constexpr (std::is_same_v<T, bool>)
            return choiceId != 0;
        else
            return static_cast<T>(choiceId);
    }

    static std::vector<std::tuple<int, std::string>>
    toChoices(std::vector<std::tuple<T, std::string>> const& valueChoices)
    {
        std::vector<std::tuple<int, std::string>> result;
        result.reserve(valueChoices.size());
        for (auto const& [value, text] : valueChoices)
            result.emplace_back(static_cast<int>(value), text);
        return result;
    }
};

} // namespace duvo
