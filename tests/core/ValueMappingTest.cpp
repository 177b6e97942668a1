/*
 * Checks the identity and logarithmic value mappings: worked forward and inverse values, behaviour
 * at zero and below, round trips through the shared base interface, and where values land on an
 * axis laid out in the forward coordinate.
 */
#include "core/IdentityValueMapping.h"
#include "core/LogarithmicValueMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace value_mapping_test
{

using namespace duvo;

TEST(ValueMappingTest, LogarithmicMapping)
{
    LogarithmicValueMapping const log;
    // The logarithm is base ten: forward(1000) is 3 and inverse(2) is 100; zero maps to minus
    // infinity and negatives to NaN.
    EXPECT_DOUBLE_EQ(log.forward(1000.0), 3.0);
    EXPECT_DOUBLE_EQ(log.inverse(2.0), 100.0);
    EXPECT_EQ(log.forward(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(log.forward(-1.0)));
}

TEST(ValueMappingTest, RoundTripsAndAxisPositions)
{
    std::shared_ptr<BaseValueMapping> const mappings[] = {std::make_shared<IdentityValueMapping>(),
                                                          std::make_shared<LogarithmicValueMapping>()};
    for (auto const& m : mappings)
    {
        EXPECT_FALSE(m->needsMirroredNegatives());
        // The tolerance is relative, v * 1e-12, so tiny and large values are held to the same
        // precision.
        for (double v : {1e-3, 0.5, 1.0, 20.0, 1000.0, 24000.0})
            EXPECT_NEAR(m->inverse(m->forward(v)), v, v * 1e-12);
    }

    // Position of v between lo and hi on an axis laid out in the forward coordinate.
    auto position = [](BaseValueMapping const& m, double v, double lo, double hi)
    { return (m.forward(v) - m.forward(lo)) / (m.forward(hi) - m.forward(lo)); };
    // On a log axis from 10 to 100000 the forward values are 1, 5 and 3, so 1000 sits at (3 - 1) /
    // (5 - 1) = 0.5.
    EXPECT_DOUBLE_EQ(position(LogarithmicValueMapping(), 1000.0, 10.0, 100000.0), 0.5);
    EXPECT_DOUBLE_EQ(position(IdentityValueMapping(), 30.0, 10.0, 50.0), 0.5);
}

} // namespace value_mapping_test
