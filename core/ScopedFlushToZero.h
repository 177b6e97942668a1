#pragma once

namespace duvo
{

// Switches on flush-to-zero and denormals-are-zero for the current thread while it lives and
// restores the previous mode when it goes. The mode is per thread, so put one at the top of every
// processing thread (the host's audio callback, the pool worker, the update sequencer): tiny values
// in feedback paths otherwise cost a hundred times the work. On targets without the x86 control
// register the guard does nothing. The library also switches the mode on for the loading thread
// when it is loaded.
// Allocates nothing; any thread.
class ScopedFlushToZero
{
public:
    ScopedFlushToZero();
    ~ScopedFlushToZero();

    ScopedFlushToZero(ScopedFlushToZero const&) = delete;
    ScopedFlushToZero& operator=(ScopedFlushToZero const&) = delete;

    // True when both flush-to-zero and denormals-are-zero are on for the current thread.
    static bool isEnabled();
    // Switches both on or off for the current thread.
    static void setEnabled(bool enabled);

private:
    unsigned int previousState = 0;
};

} // namespace duvo
