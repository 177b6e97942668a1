/*
 * Builds an element by copying the given bytes into a fresh stream and rewinding it, so readers
 * start at its first byte.
 */
#include "core/ProcessorDataElement.h"

namespace duvo::audio
{

ProcessorDataElement::ProcessorDataElement(std::string const& elementName, void const* bytes, int numBytes)
    : name(elementName), data(std::make_shared<duvo::files::MemoryStream>(1024))
{
    if (numBytes > 0)
        data->write(bytes, numBytes);
    data->setPosition(0);
}

} // namespace duvo::audio
