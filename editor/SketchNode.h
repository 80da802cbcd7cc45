#pragma once
// Plain-colour marks on the canvas, in its own units: lines, filled and
// outlined boxes and dots. The editor's grid, drag previews, highlights and
// Verify's route are drawn with it. Redrawn from its list every frame.

#include <initializer_list>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Node.h"

namespace zelvor {

class SketchNode : public engine::Node {
  public:
    static SketchNode* create();

    void clear() {
        corners_.clear();
        shapes_.clear();
    }
    bool empty() const { return corners_.empty(); }
    void line(engine::Vec2 a, engine::Vec2 b, float width, engine::Color4B color);
    void box(const engine::Rect& r, engine::Color4B color);
    void outline(const engine::Rect& r, float width, engine::Color4B color);
    void dot(engine::Vec2 centre, float radius, engine::Color4B color);

    // Limits the drawing to a rectangle of the window (design points).
    void setClip(const engine::Rect& windowRect) {
        clip_ = windowRect;
        clipped_ = true;
    }

    void draw(engine::Renderer& renderer, const engine::AffineTransform& transform) override;

  private:
    struct Corner {
        engine::Vec2 p;
        engine::Color4B color;
    };
    // Quads (four corners) and triangles (three), in the order they are drawn.
    void add(bool quad, std::initializer_list<Corner> corners);
    std::vector<Corner> corners_;
    struct Shapes {
        bool quads;
        int count;
    };
    std::vector<Shapes> shapes_;
    engine::Rect clip_;
    bool clipped_ = false;
};

}  // namespace zelvor
