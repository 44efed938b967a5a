#pragma once
// Where the picture pane shows a picture, and the caption that tells its scale. Every size is in
// twips: the picture's own size at the screen's resolution, the frame's, the image's.
//
// A wide or square picture (w >= h) takes the frame's width less 200, 100 from its left, and is
// centred in height; a tall one takes the frame's height less 300, 200 from its top, and is
// centred in width. The scale compares widths, also for a tall picture, and can exceed 100: a
// small picture is enlarged to fill the pane.

#include <optional>
#include <string>
#include <string_view>

namespace tsm::editor {

struct PicturePlacement {
    int left = 0, top = 0, width = 0, height = 0;
    int scale = 0;  // percent of the picture's own width, rounded down
};

// nullopt for a picture without width or height.
std::optional<PicturePlacement> placePicture(int pictureWidth, int pictureHeight, int frameWidth,
                                             int frameHeight);

// "50% от реального размера" or "50% from real size"; without a picture "Без рисунка" or
// "No picture". Russian for any language but English.
std::string pictureCaption(const std::optional<PicturePlacement>& placement,
                           std::string_view language);

}  // namespace tsm::editor
