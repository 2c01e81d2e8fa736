#pragma once

namespace tvx::gui {

// How a picture is sized inside the area that shows it.
//  Auto    shrinks by the fit factor (0.95 steps) when it does not fit, else its own size;
//  Full    its own size;
//  Half    half its size when it does not fit, else its own size;
//  Stretch the largest size that fits, up or down, with its proportions kept.
// The first three keep a 1-pixel margin and put a picture that cannot be centred at (1, 1), as the
// browser's preview always has; Stretch centres on the whole area (the viewer, full screen, projectors).
enum class ViewScaling { Auto, Full, Half, Stretch };

struct PicturePlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PicturePlace&) const = default;
};

// Where a width x height picture goes in an area of areaWidth x areaHeight.
PicturePlace PlacePicture(int width, int height, int areaWidth, int areaHeight, ViewScaling scaling);

} // namespace tvx::gui
