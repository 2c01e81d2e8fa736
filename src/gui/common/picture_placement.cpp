#include "gui/common/picture_placement.h"

#include "core/rounding.h"
#include "image/picture_helpers.h"

#include <algorithm>
#include <cstdint>

namespace tvx::gui {

namespace {

int scaled(int size, double factor)
{
    return static_cast<int>(core::RoundHalfEven(size * factor));
}

} // namespace

PicturePlace PlacePicture(int width, int height, int areaWidth, int areaHeight, ViewScaling scaling)
{
    PicturePlace place;
    if (width <= 0 || height <= 0)
        return place;
    if (scaling == ViewScaling::Stretch) {
        if (areaWidth <= 0 || areaHeight <= 0)
            return place;
        // The smaller ratio decides; the side it belongs to fills the area exactly.
        if (std::int64_t(areaWidth) * height <= std::int64_t(areaHeight) * width) {
            place.width = areaWidth;
            place.height = std::max(1, scaled(height, double(areaWidth) / width));
        } else {
            place.height = areaHeight;
            place.width = std::max(1, scaled(width, double(areaHeight) / height));
        }
        place.left = (areaWidth - place.width) / 2;
        place.top = (areaHeight - place.height) / 2;
        return place;
    }
    place.width = width;
    place.height = height;
    if (width > areaWidth - 2 || height > areaHeight - 2) {
        double factor = 1.0;
        if (scaling == ViewScaling::Auto)
            factor = image::FitFactor(width, height, areaWidth - 4, areaHeight - 4);
        else if (scaling == ViewScaling::Half)
            factor = 0.5;
        place.width = scaled(width, factor);
        place.height = scaled(height, factor);
    }
    place.left = (areaWidth - place.width) / 2;
    place.top = (areaHeight - place.height) / 2;
    if (place.left < 0 || place.top < 0) {
        place.left = 1;
        place.top = 1;
    }
    return place;
}

} // namespace tvx::gui
