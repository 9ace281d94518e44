#ifndef TARROW_CLIENT_VORLSPLASHIMAGE_H
#define TARROW_CLIENT_VORLSPLASHIMAGE_H

// The splash logo built into the program: a 56 x 56 RGBA PNG.
extern const unsigned char kVorlSplashPng[];
extern const int kVorlSplashPngSize;
const int VORL_SPLASH_SIZE = 56;

#endif
