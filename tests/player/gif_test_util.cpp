#include "gif_test_util.h"

namespace tvx::test {

std::vector<image::Bitmap> ComposeAll(TTolvex& player, image::Argb background)
{
    player.BackgroundColor = background;
    player.PrepareComposition();
    std::vector<image::Bitmap> shown;
    for (auto& frame : player.Frames) {
        player.ShowPicture(*frame);
        shown.push_back(player.Target);
    }
    return shown;
}

image::Argb ImageMagickBackground(const TTolvex& player)
{
    if (player.Frames.empty() || player.Frames[0]->Transparent)
        return 0;
    return player.BackgroundColor;
}

} // namespace tvx::test
