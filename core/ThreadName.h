#pragma once

namespace duvo
{

// Names the calling thread for system tools (top -H, /proc/<pid>/task/<tid>/comm, debuggers), so that a
// host's user can tell the plug-in's workers apart. Names longer than 15 characters are cut.
class ThreadName
{
public:
    static void setForThisThread(char const* name) noexcept;
};

} // namespace duvo
