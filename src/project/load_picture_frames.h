#pragma once

#include <string>
#include <vector>

#include "image/bitmap.h"

namespace tvx::project {

// One picture of a file, as the executable builder's icon loader takes it.
struct PictureFrame {
    image::Bitmap Picture;
    int Delay = 0;
    bool Transparent = false;
    image::TColor TransparentColor = 0;
};

// Fills list from a picture file: a GIF gives one full-screen picture per image (composed as the
// full-canvas import composes them, the delay of each image or defaultDelay when it is 0, the GIF's
// background colour as the transparent colour); a BMP or JPEG gives one record with defaultDelay. Any
// other file, and any error, leaves the list empty. Never throws.
void LoadPictureFrames(int defaultDelay, const std::string& fileName, std::vector<PictureFrame>& list);

} // namespace tvx::project
