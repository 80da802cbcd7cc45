#pragma once
// The block editor's root layer: the canvas underneath, and over the top of
// the window a dark bar with the file and run buttons at the right, the play
// button in the middle, the editor modes at the left and the block name box.

#include <string>

#include "engine/core/RefPtr.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"

namespace zelvor {

class CustomMenuItemImage;
class LevelLayer;

class InterfaceLayer : public engine::Layer {
  public:
    // A new scene holding one toolbar (and so the canvas); null on failure.
    static engine::Scene* createScene();
    static InterfaceLayer* create();
    bool init() override;

    void addBlockName(const engine::Vec2& position);
    void addMenu();
    void addEditMenu();

    // Toggles edit and run mode; a null sender works like a tap.
    void clickEdit(engine::Ref* sender);
    void clickSave(engine::Ref* sender);
    void clickOpen(engine::Ref* sender);
    void clickNew(engine::Ref* sender);
    void clickPlay(engine::Ref* sender);
    // The sender's tag is the new editor mode.
    void clickMode(engine::Ref* sender);
    // As a tap on that mode's button, without its animation and sound;
    // modes without a button are ignored.
    void selectMode(int mode);

    // Shows the name in the name box and makes it the current level name.
    void setNameBlock(const std::string& name);
    std::string getNameBlock() const;

    LevelLayer* getCanvas() const { return canvas.get(); }
    engine::Menu* getModeMenu() const { return modeMenu.get(); }
    engine::EditBox* getNameBox() const { return nameBox.get(); }
    CustomMenuItemImage* getEditButton() const { return editButton.get(); }
    CustomMenuItemImage* getOpenButton() const { return openButton.get(); }
    CustomMenuItemImage* getPlayButton() const { return playButton.get(); }

    // The bar's height and the name box's size.
    static constexpr float kBarHeight = 42;
    static constexpr float kNameBoxWidth = 200;
    static constexpr float kNameBoxHeight = 30;

  private:
    // The mode button carrying that mode as its tag, or null.
    engine::Node* modeButton(int mode) const;

    engine::Size winSize;
    engine::WeakPtr<LevelLayer> canvas;
    engine::WeakPtr<engine::Menu> modeMenu;
    engine::WeakPtr<engine::EditBox> nameBox;
    engine::WeakPtr<CustomMenuItemImage> editButton;
    engine::WeakPtr<CustomMenuItemImage> saveButton;
    engine::WeakPtr<CustomMenuItemImage> openButton;
    engine::WeakPtr<CustomMenuItemImage> newButton;
    engine::WeakPtr<CustomMenuItemImage> playButton;
    engine::WeakPtr<CustomMenuItemImage> diamondButton;
    engine::WeakPtr<CustomMenuItemImage> rectButton;
    engine::WeakPtr<CustomMenuItemImage> deleteButton;
    engine::WeakPtr<CustomMenuItemImage> triangleButton;
    engine::WeakPtr<CustomMenuItemImage> jumpButton;
    engine::WeakPtr<CustomMenuItemImage> moveButton;
    engine::WeakPtr<CustomMenuItemImage> scaleButton;
    engine::WeakPtr<CustomMenuItemImage> teleportButton;
    engine::WeakPtr<CustomMenuItemImage> rect2Button;
};

}  // namespace zelvor
