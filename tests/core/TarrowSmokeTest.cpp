/*
 * Pins the numeric values of two result codes, 1 and 11.
 */
#include <gtest/gtest.h>

#include "core/TarrowTypes.h"

TEST(TarrowTypes, ResultCodes) {
    EXPECT_EQ(TARROW_OK, 1);
    EXPECT_EQ(TARROW_ERR_BAD_FORMAT, 11);
}
