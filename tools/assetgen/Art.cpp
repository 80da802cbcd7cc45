/*
 * An art item becomes pixels here: it draws in points, then bleedEdges processes the finished
 * image.
 */
#include "Art.h"

namespace assetgen {

Image render(const ArtItem& item, const ArtContext& ctx) {
    Image image(item.width * ctx.scale, item.height * ctx.scale);
    Canvas canvas(image, static_cast<float>(ctx.scale));
    item.draw(canvas, ctx);
    bleedEdges(image);
    return image;
}

}  // namespace assetgen
