#include "core/SignalQueue.h"

namespace duvo::audio
{

// The two queue types of the program are compiled once, here.
template class SignalQueue<Signal32>;
template class SignalQueue<Signal<float>>;

} // namespace duvo::audio
