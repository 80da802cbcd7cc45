#pragma once
// The scene-graph node.
//
// Children are kept ordered by z-order, then by order of arrival. Position is
// in the parent's coordinates; the anchor point (a fraction of the content
// size) is the point placed at the position and the pivot of scale and
// rotation. Rotation is in degrees, clockwise positive. Colour and opacity
// apply to the node itself and do not cascade to children.
//
// Actions and schedules of a node wait while the node is not part of the
// running scene, and start when it enters. They go to the current
// NodeContext (the director's in the game); with none, they are not kept.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/RefPtr.h"

namespace engine {

class Action;
class Renderer;
class Scene;

class Node : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    static Node* create();
    Node() = default;
    ~Node() override;
    // The creation step. Subclasses call their base's init() first.
    virtual bool init() { return true; }

    // --- hierarchy --------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int zOrder);
    virtual void addChild(Node* child, int zOrder, int tag);
    // Removes with clean-up: the child's (and its subtree's) actions,
    // schedules and listeners are stopped.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren();
    void removeAllChildrenWithCleanup(bool cleanup);
    virtual void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // Children in drawing order (z-order, then arrival). Copy before changing
    // the tree while iterating.
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return children_.size(); }
    // The child that came last of those at depth `z`; null when none is.
    Node* getLastChildAt(int z) const;
    Node* getParent() const { return parent_; }
    void reorderChild(Node* child, int zOrder);

    // --- properties -------------------------------------------------------
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    int getLocalZOrder() const { return zOrder_; }
    void setLocalZOrder(int z);

    const Vec2& getPosition() const { return position_; }
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }

    const Vec2& getAnchorPoint() const { return anchor_; }
    virtual void setAnchorPoint(const Vec2& anchor);
    Vec2 getAnchorPointInPoints() const {
        const Size& size = getContentSize();
        return {anchor_.x * size.width, anchor_.y * size.height};
    }
    const Size& getContentSize() const {
        if (contentSizeDue_)
            const_cast<Node*>(this)->workOutContentSize();  // a size worked out when first read
        return contentSize_;
    }
    virtual void setContentSize(const Size& size);

    float getScale() const { return scaleX_; }  // the x scale when they differ
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    virtual void setScale(float s) {
        scaleX_ = scaleY_ = s;
        dirty_ = true;
    }
    virtual void setScaleX(float s) {
        scaleX_ = s;
        dirty_ = true;
    }
    virtual void setScaleY(float s) {
        scaleY_ = s;
        dirty_ = true;
    }
    void setScale(float sx, float sy) {
        setScaleX(sx);
        setScaleY(sy);
    }
    float getRotation() const { return rotation_; }
    virtual void setRotation(float degrees) {
        rotation_ = degrees;
        dirty_ = true;
    }

    bool isVisible() const { return visible_; }
    virtual void setVisible(bool v) { visible_ = v; }
    const Color3B& getColor() const { return color_; }
    virtual void setColor(const Color3B& c) { color_ = c; }
    uint8_t getOpacity() const { return opacity_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }

    // --- coordinates ------------------------------------------------------
    // Node space → parent space.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    // The node's rectangle in its parent's coordinates (unrotated nodes).
    Rect getBoundingBox() const;

    // --- running scene ----------------------------------------------------
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onExit();
    // Stops actions, schedules and listeners of this node and its subtree.
    virtual void cleanup();

    // --- actions ----------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- scheduling -------------------------------------------------------
    // update(dt) every frame, in order of registration.
    void scheduleUpdate();
    void unscheduleUpdate();
    bool isUpdateScheduled() const;
    virtual void update(float dt) {}
    // fn every `interval` seconds (0 = every frame), until unscheduled.
    void schedule(std::function<void(float)> fn, float interval, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Pauses / resumes this node's actions and schedules.
    void pause();
    void resume();

    // --- drawing ----------------------------------------------------------
    // Visits children with z < 0, draws itself, then the other children.
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform);
    virtual void draw(Renderer& renderer, const AffineTransform& transform) {}

    // The scene this node belongs to, if any.
    Scene* getScene() const;

  protected:
    void sortChildren() const;
    // For a size that costs work to find (a label measuring its text): the
    // size is due, and workOutContentSize() sets it at its first read.
    void setContentSizeDue() { contentSizeDue_ = true; }
    virtual void workOutContentSize() { contentSizeDue_ = false; }
    void setParent(Node* parent) { parent_ = parent; }

    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    Color3B color_ = Color3B::WHITE;
    uint8_t opacity_ = 255;
    // Layers ignore the anchor for positioning: their position is their
    // lower-left corner, and the anchor is only the pivot.
    bool ignoreAnchorForPosition_ = false;
    bool contentSizeDue_ = false;

  private:
    std::vector<RefPtr<Node>> children_;
    mutable std::vector<Node*> sorted_;
    mutable bool sortDirty_ = false;
    Node* parent_ = nullptr;
    int tag_ = kInvalidTag;
    std::string name_;
    int zOrder_ = 0;
    unsigned arrival_ = 0;
    unsigned nextArrival_ = 0;
    bool running_ = false;
    bool dirty_ = true;
};

}  // namespace engine
