#include "client/VorlVolumeSlider.h"

float CVorlVolumeSlider::ToSlider(int volume)
{
    return (float)(volume + 10000) / 100.0f;
}

int CVorlVolumeSlider::FromSlider(float value)
{
    // A slider outside its range (or not a number) must not reach the mixer.
    if (!(value >= 0.0f)) value = 0.0f;
    if (value > 100.0f) value = 100.0f;
    return (int)(0.5f + value * 100.0f) - 10000;
}
