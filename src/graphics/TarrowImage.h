#ifndef TARROW_GRAPHICS_TARROWIMAGE_H
#define TARROW_GRAPHICS_TARROWIMAGE_H

#include <stdint.h>
#include "core/TarrowTypes.h"
#include "graphics/TarrowSurfaceDesc.h"

class ITarrowSurfaceOwner;
class CTarrowSurface;
class CTarrowFile;

// Decodes `size` bytes of an encoded image (any type gdk-pixbuf knows) from the
// stream's position into `surface`. desc (or null): width and height to scale to
// (0 and 0: own size), the surface's format and flags. 4 for data that does not
// decode, 7 out of memory, else the result of TE_ImportPixels.
int TE_DecodeImage(ITarrowSurfaceOwner* owner, const CTarrowSurfaceDesc* desc, CTarrowSurface* surface,
                   CTarrowFile* stream, int size);

// The same, from a memory block.
int TE_DecodeImageBytes(ITarrowSurfaceOwner* owner, const CTarrowSurfaceDesc* desc, CTarrowSurface* surface,
                        const uint8_t* bytes, int size);

// Decodes a PNG or JPEG picture (told by its first bytes; nothing else reaches a
// decoder; a JPEG goes to TE_DecodeUntrustedJpeg) into the owner's format,
// refusing it before the pixels are allocated when its header claims more than
// maxPixels pixels, and a JPEG of more scans than 2 + 6 per component of its
// frame (more than any encoder's progressive script) unless its scans times its
// pixels stay within 16 passes over a picture of TARROW_PICTURE_MAX_PIXELS (and
// it has at most 100 scans).
// Only the work the pixels need is done: a PNG's ancillary chunks other than tRNS
// never reach the loader. Data that ends early (a PNG without its IEND chunk or with
// a chunk cut off, a JPEG without its end marker) is refused as corrupt. With a fit
// box (fitWidth and fitHeight above 0) a larger picture is scaled down into it, its
// aspect kept, as it is decoded. 1; 2 no bytes; 6 not PNG or JPEG; 11 more than
// TARROW_PICTURE_MAX_BYTES bytes, too many pixels or scans; 4 data that does not
// decode; 7 out of memory. The surface's pixels are untouched on 2, 6 and 11.
int TE_DecodeUntrustedImage(ITarrowSurfaceOwner* owner, CTarrowSurface* surface, const uint8_t* bytes, int size,
                            int64_t maxPixels, int fitWidth = 0, int fitHeight = 0);

// The JPEG part of TE_DecodeUntrustedImage, after its checks: decoded with
// libjpeg, whose warnings of a premature end or of corrupt data (a cut scan,
// bytes that belong to no marker, a bad code) refuse the picture with 4, as
// its errors do; 11 when the header claims more than maxPixels pixels (or
// none), 7 out of memory. The fit box as there.
int TE_DecodeUntrustedJpeg(ITarrowSurfaceOwner* owner, CTarrowSurface* surface, const uint8_t* bytes, int size,
                           int64_t maxPixels, int fitWidth = 0, int fitHeight = 0);

// The checks of TE_DecodeUntrustedImage that need no decoding, quick enough for
// any frame: 1 when the picture goes on to be decoded; 2 no bytes; 6 not PNG or
// JPEG; 11 more than TARROW_PICTURE_MAX_BYTES bytes, a header claiming more than
// maxPixels pixels (or none), more scans than either scan bound allows (as for
// TE_DecodeUntrustedImage); 4 cut short.
int TE_CheckUntrustedImage(const uint8_t* bytes, int size, int64_t maxPixels);

// Creates `surface` (format and flags from desc) at rowDesc's size and converts the
// 8-bit rows into it. rowDesc: width, height, pitch = row stride, format 7 (bytes
// r, g, b[, a]) or 6 (bytes b, g, r[, a]). hasAlpha: 4 bytes per pixel, else 3.
// With premultiply, colour channels become (c * a) >> 8. Power-of-two padding is
// cleared to 0.
int TE_ImportPixels(ITarrowSurfaceOwner* owner, const uint8_t* rows, const CTarrowSurfaceDesc* rowDesc, int hasAlpha,
                    int premultiply, CTarrowSurface* surface, const CTarrowSurfaceDesc* desc);

#endif
