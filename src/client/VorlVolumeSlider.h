#ifndef TARROW_CLIENT_VORLVOLUMESLIDER_H
#define TARROW_CLIENT_VORLVOLUMESLIDER_H

// The settings page's volume sliders run from 0 to 100; volumes are in
// hundredths of a decibel from -10000 (silent) to 0 (full).
class CVorlVolumeSlider {
public:
    // (volume + 10000) / 100.
    static float ToSlider(int volume);
    // The nearest whole hundredth of a decibel, kept within -10000..0.
    static int FromSlider(float value);
};

#endif
