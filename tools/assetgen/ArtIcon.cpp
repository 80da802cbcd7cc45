// The game's icon for the places that install it (the browser's home-screen
// icon, in a plain and a maskable form): the default hero on a ledge under a
// night sky. The maskable one fills its whole square and keeps the hero well
// inside the circle a launcher may cut it to.

#include <algorithm>

#include "Art.h"

namespace assetgen {

Image appIcon(int size, bool maskable) {
    Image icon(size, size);
    Canvas c(icon, 1.0f);
    const float s = static_cast<float>(size);
    const Paint sky = linear({0, 0}, {0, s}, {{0.0f, rgb(38, 60, 112)}, {1.0f, rgb(10, 16, 36)}});
    if (maskable)
        c.fillAll(sky);
    else
        c.fill(roundRect(0, 0, s, s, s * 0.2f), sky);
    // The hero drawn at a whole scale, as large as the icon's form allows.
    const ArtItem* hero = nullptr;
    const std::vector<ArtItem> heroes = heroImages();
    for (const ArtItem& item : heroes) {
        if (item.name == "hero1.png")
            hero = &item;
    }
    if (!hero)
        return icon;
    const float share = maskable ? 0.46f : 0.6f;
    const int scale = std::max(1, static_cast<int>(s * share / static_cast<float>(hero->width)));
    const Image drawn = render(*hero, ArtContext{scale, {}});
    const int x = (size - drawn.width()) / 2;
    const int y = (size - drawn.height()) / 2 - size / 20;
    const float ledge = static_cast<float>(y + drawn.height());
    const float inset = maskable ? s * 0.24f : s * 0.14f;
    c.fill(roundRect(inset, ledge, s - 2 * inset, s * 0.06f, s * 0.02f), rgb(120, 220, 255));
    composite(icon, drawn, x, y);
    return icon;
}

}  // namespace assetgen
