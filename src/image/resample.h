#pragma once

#include "image/bitmap.h"

namespace tvx::image {

// The stretch filters of the editor's lists, in their order ("Nearest", "Linear", "Linear2", "Spline").
enum class StretchFilter { Nearest = 0, Linear = 1, WideLinear = 2, Spline = 3 };

// Filter index from a list position; anything out of range is Nearest.
StretchFilter StretchFilterFromIndex(int index);

// A copy of source resampled to width x height. Nearest copies pixels exactly (upscaling by an
// integer factor duplicates them); the others filter in premultiplied alpha so that transparent pixels
// do not darken their neighbours, widening the kernel when shrinking so that every source pixel
// counts. Draw mode, master alpha, transparency flag and colour and the source bit depth are kept.
// A size of 0 (or an empty source) gives an empty bitmap; beyond MaxPixels throws TolvexException.
Bitmap Resample(const Bitmap& source, int width, int height, StretchFilter filter);

// Target becomes source resampled to width x height with the filter of the index.
void ScaledCopy(const Bitmap& source, Bitmap& target, int width, int filterIndex, int height);

} // namespace tvx::image
