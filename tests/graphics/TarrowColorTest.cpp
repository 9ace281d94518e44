/*
 * Checks that a float colour is built from packed words, pointers and channel values, packed back
 * into 12-, 16-, 15- and 32-bit words, and combined channel by channel. The packing cases run from
 * one table through a shared loop, while the other tests compare single results.
 */
#include <gtest/gtest.h>

#include "graphics/TarrowColor.h"

namespace {

TEST(TarrowColor, FromWordAndPointer)
{
    // Alpha is the top byte: 0x80 is 128, hence 128 / 255, and the 0xFF below it gives red 1.0.
    const CTarrowColor c(0x80FF0000u);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);

    const CTarrowColor zero((const CTarrowColor*)nullptr);
    EXPECT_EQ(zero.r + zero.g + zero.b + zero.a, 0.0f);
    const CTarrowColor copy(&c);
    EXPECT_EQ(copy.a, c.a);
    EXPECT_EQ(copy.r, c.r);
}

struct PackCase {
    CTarrowColor c;
    uint16_t rgb444, rgb565, rgb555;
    uint32_t argb;
};

TEST(TarrowColor, Packing)
{
    // Half alpha is 127.5 and truncates to 0x7F. Blue 2 becomes 510, which is 0x1FE in ARGB, 510
    // >> 4 = 31 in 444 and 510 >> 3 = 63 in 565 and 555.
    const PackCase cases[] = {
        { CTarrowColor(1, 1, 1, 1), 4095, 65535, 32767, 0xFFFFFFFFu },
        { CTarrowColor(0, 0, 0, 0), 0, 0, 0, 0 },
        // 0.999 * 255 = 254.7 truncates to 254
        { CTarrowColor(0.999f, 0.999f, 0.999f, 0.999f), 0xFFF, 0xFFFF, 0x7FFF, 0xFEFEFEFEu },
        { CTarrowColor(1, 0, 0, 0.5f), 0xF00, 0xF800, 0x7C00, 0x7FFF0000u },
        { CTarrowColor(0, 1, 0, 1), 0x0F0, 0x07E0, 0x03E0, 0xFF00FF00u },
        { CTarrowColor(0, 0, 1, 1), 0x00F, 0x001F, 0x001F, 0xFF0000FFu },
        // channels above 1 spill into the neighbour's bits
        { CTarrowColor(0, 0, 2, 0), 0x01F, 0x3F, 0x3F, 0x000001FEu },
    };
    for (const PackCase& p : cases) {
        EXPECT_EQ(p.c.ToRGB444(), p.rgb444);
        EXPECT_EQ(p.c.ToRGB565(), p.rgb565);
        EXPECT_EQ(p.c.ToRGB555(), p.rgb555);
        EXPECT_EQ(p.c.ToARGB(), p.argb);
    }
    EXPECT_EQ(CTarrowColor(0x12345678u).ToARGB(), 0x12345678u);
}

TEST(TarrowColor, Arithmetic)
{
    const CTarrowColor a(0.25f, 0.5f, 1.0f, 0.4f), b(0.75f, 0.25f, 0.0f, 0.6f);
    // Alpha is carried over as 0.4; the colour channels become 1 - x.
    const CTarrowColor inv = a.Invert();
    EXPECT_FLOAT_EQ(inv.r, 0.75f);
    EXPECT_FLOAT_EQ(inv.g, 0.5f);
    EXPECT_FLOAT_EQ(inv.b, 0.0f);
    EXPECT_FLOAT_EQ(inv.a, 0.4f);

    const CTarrowColor sum = a + b, diff = a - b, prod = a * b, mid = a.Lerp(b, 0.5f);
    EXPECT_FLOAT_EQ(sum.r, 1.0f);
    EXPECT_FLOAT_EQ(sum.a, 1.0f);
    EXPECT_FLOAT_EQ(diff.g, 0.25f);
    // Differences aren't clamped at zero: 0.4 - 0.6 stays -0.2.
    EXPECT_FLOAT_EQ(diff.a, -0.2f);
    EXPECT_FLOAT_EQ(prod.r, 0.1875f);
    EXPECT_FLOAT_EQ(prod.b, 0.0f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.b, 0.5f);
    EXPECT_FLOAT_EQ(mid.a, 0.5f);

    CTarrowColor c;
    c.Set(0.1f, 0.2f, 0.3f, 0.4f);
    CTarrowColor d;
    d.CopyFrom(c);
    EXPECT_EQ(d.r, 0.1f);
    EXPECT_EQ(d.a, 0.4f);
}

}
