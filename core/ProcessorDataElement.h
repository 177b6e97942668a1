#pragma once

#include "core/MemoryStream.h"

#include <memory>
#include <string>

namespace duvo::audio
{

// A named binary blob of a processor's custom data (see BaseCustomData). Construction allocates (message
// thread, with the state load or save).
class ProcessorDataElement
{
public:
    ProcessorDataElement() = default;
    // Copies the name and the numBytes bytes at data into a new memory stream, rewound to 0.
    ProcessorDataElement(std::string const& elementName, void const* data, int numBytes);

    std::string name;
    std::shared_ptr<duvo::files::MemoryStream> data;
};

} // namespace duvo::audio
