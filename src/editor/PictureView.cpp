/*
 * Fits a picture into a frame by taking its longer side from the frame and the other from the
 * aspect ratio, then words the resulting scale. The nullopt that placePicture returns for an empty
 * picture is what pictureCaption turns into its text for no picture.
 */
#include "PictureView.h"

#include <cmath>

namespace tsm::editor {

std::optional<PicturePlacement> placePicture(int pictureWidth, int pictureHeight, int frameWidth,
                                             int frameHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return std::nullopt;
    const double aspect = static_cast<double>(pictureWidth) / pictureHeight;
    PicturePlacement p;
    if (pictureWidth >= pictureHeight) {
        p.left = 100;
        // A 4000 by 2000 picture in a 2200 by 3000 frame gets width 2000, height 1000, top 1000
        // and scale 50.
        p.width = frameWidth - 200;
        p.height = static_cast<int>(std::lround(p.width / aspect));
        p.top = (frameHeight - p.height) / 2;
    } else {
        p.top = 200;
        p.height = frameHeight - 300;
        p.width = static_cast<int>(std::lround(aspect * p.height));
        p.left = (frameWidth - p.width) / 2;
    }
    p.scale = static_cast<int>(std::floor(100.0 * p.width / pictureWidth));
    return p;
}

std::string pictureCaption(const std::optional<PicturePlacement>& placement,
                           std::string_view language) {
    const bool english = language == "English";
    if (!placement) return english ? "No picture" : "Без рисунка";
    return std::to_string(placement->scale) +
           (english ? "% from real size" : "% от реального размера");
}

}  // namespace tsm::editor
