/*
 * Checks that a ScopedFlushToZero guard switches on both flush-to-zero for denormal results and
 * denormals-are-zero for denormal inputs while it lives, and that leaving its scope puts back the
 * thread's earlier mode, whether that was off or on.
 */
#include "core/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <limits>

namespace scoped_flush_to_zero_test
{

using duvo::ScopedFlushToZero;

namespace
{
// volatile keeps the compiler from folding the products at build time.
float denormalProduct()
{
    // A quarter of the smallest normal float is denormal, so the product stays nonzero unless
    // results are flushed.
    volatile float tiny = std::numeric_limits<float>::min(); // smallest normal
    volatile float scale = 0.25f;
    return tiny * scale;
}

float denormalInputTimesOne()
{
    // Eight times the smallest denormal is still denormal, so multiplying by one gives zero only
    // when denormal inputs are read as zero.
    volatile float denormal = std::numeric_limits<float>::denorm_min() * 8.0f;
    volatile float one = 1.0f;
    return denormal * one;
}

#if defined(__x86_64__) || defined(__SSE__)
TEST(ScopedFlushToZero, FlushesDenormalsInsideAndRestoresTheModeAfter)
{
    bool const before = ScopedFlushToZero::isEnabled();
    EXPECT_TRUE(before) << "the library switches the mode on for the thread that loads it";
    ScopedFlushToZero::setEnabled(false);
    EXPECT_NE(denormalProduct(), 0.0f);
    EXPECT_NE(denormalInputTimesOne(), 0.0f);
    {
        ScopedFlushToZero guard;
        EXPECT_TRUE(ScopedFlushToZero::isEnabled());
        EXPECT_EQ(denormalProduct(), 0.0f);       // flush-to-zero
        EXPECT_EQ(denormalInputTimesOne(), 0.0f); // denormals-are-zero
    }
    EXPECT_FALSE(ScopedFlushToZero::isEnabled());
    EXPECT_NE(denormalProduct(), 0.0f);

    ScopedFlushToZero::setEnabled(true);
    {
        ScopedFlushToZero guard;
    }
    EXPECT_TRUE(ScopedFlushToZero::isEnabled()) << "a guard must not switch off what was on before it";
    // Puts back the mode the test found.
    ScopedFlushToZero::setEnabled(before);
}
#endif

} // namespace
} // namespace scoped_flush_to_zero_test
