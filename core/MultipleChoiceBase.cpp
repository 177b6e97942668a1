/*
 * Builds the shared base of choice-list properties: it takes the choices by move and reports the
 * multiple-choice type.
 */
#include "core/MultipleChoiceBase.h"

#include <utility>

namespace duvo
{

MultipleChoiceBase::MultipleChoiceBase(int propertyId_, std::string const& label_,
                                       std::vector<std::tuple<int, std::string>> choices_)
    : BasePropertyRepresentation(propertyId_, label_), choices(std::move(choices_))
{
}

int MultipleChoiceBase::getType() const
{
    return kMultipleChoice;
}

} // namespace duvo
