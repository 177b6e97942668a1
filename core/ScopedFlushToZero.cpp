#include "core/ScopedFlushToZero.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define DUVO_HAS_MXCSR 1
#else
#define DUVO_HAS_MXCSR 0
#endif

namespace duvo
{
namespace
{
#if DUVO_HAS_MXCSR
constexpr unsigned int flushToZeroBit = 0x8000u;      // FTZ
constexpr unsigned int denormalsAreZeroBit = 0x0040u; // DAZ
constexpr unsigned int bothBits = flushToZeroBit | denormalsAreZeroBit;
#endif
} // namespace

ScopedFlushToZero::ScopedFlushToZero()
{
#if DUVO_HAS_MXCSR
    previousState = _mm_getcsr();
    _mm_setcsr(previousState | bothBits);
#endif
}

ScopedFlushToZero::~ScopedFlushToZero()
{
#if DUVO_HAS_MXCSR
    // Restore only the two mode bits: exception flags raised meanwhile stay as they are.
    _mm_setcsr((_mm_getcsr() & ~bothBits) | (previousState & bothBits));
#endif
}

bool ScopedFlushToZero::isEnabled()
{
#if DUVO_HAS_MXCSR
    return (_mm_getcsr() & bothBits) == bothBits;
#else
    return false;
#endif
}

void ScopedFlushToZero::setEnabled(bool enabled)
{
#if DUVO_HAS_MXCSR
    unsigned int const state = _mm_getcsr();
    _mm_setcsr(enabled ? (state | bothBits) : (state & ~bothBits));
#else
    (void)enabled;
#endif
}

} // namespace duvo

#undef DUVO_HAS_MXCSR
