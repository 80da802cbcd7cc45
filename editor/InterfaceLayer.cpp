#include "editor/InterfaceLayer.h"

#include "editor/LevelLayer.h"
#include "editor/LevelOpenLayer.h"
#include "elements/ElementKinds.h"
#include "engine/data/Value.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "game/GameManager.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/CustomMenuItemImage.h"

namespace zelvor {

namespace {

constexpr float kPlayFadeSeconds = 0.3f;
// The slots of the mode buttons, in widths of the diamond button from the
// left edge. Slot 6.5 stays empty, between the element kinds and the tools.
struct ModeSlot {
    const char* image;
    int mode;
    float slot;
};
// In the order the mode menu holds them.
constexpr ModeSlot kModeSlots[] = {
    {"editor/iconDiamond.png", kKindDiamond, 0.5f},
    {"editor/iconRect.png", kKindRect, 1.5f},
    {"editor/iconDel.png", kModeDelete, 9.5f},
    {"editor/iconTriangle.png", kKindTriangle, 3.5f},
    {"editor/iconJump.png", kKindJump, 4.5f},
    {"editor/iconMove.png", kModeMove, 7.5f},
    {"editor/iconScale.png", kModeScale, 8.5f},
    {"editor/iconTeleport.png", kKindTeleport, 5.5f},
    {"editor/iconRect2.png", kKindRect2, 2.5f},
};

}  // namespace

engine::Scene* InterfaceLayer::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (!scene)
        return nullptr;
    InterfaceLayer* layer = InterfaceLayer::create();
    if (!layer)
        return nullptr;
    scene->addChild(layer);
    return scene;
}

InterfaceLayer* InterfaceLayer::create() {
    return engine::createAutoreleased<InterfaceLayer>();
}

bool InterfaceLayer::init() {
    if (!engine::Layer::init())
        return false;
    winSize = engine::Director::getInstance()->getWinSize();
    GameManager::shared()->setInterfaceLayer(this);

    LevelLayer* level = LevelLayer::create();
    if (!level)
        return false;
    canvas = level;
    addChild(level);

    addMenu();
    addEditMenu();
    addBlockName(engine::Vec2(winSize.width - 400, winSize.height - 21));
    return true;
}

void InterfaceLayer::addMenu() {
    const float W = winSize.width, H = winSize.height;
    auto* bar = engine::ColorLayer::create(engine::Color4B(30, 30, 30, 255), W, kBarHeight);
    if (bar) {
        bar->setPosition(0, H - bar->getContentSize().height);
        addChild(bar);
    }

    auto* edit = CustomMenuItemImage::create("editor/iconEdit.png",
                                             [this](engine::Ref* s) { clickEdit(s); });
    auto* save = CustomMenuItemImage::create("editor/iconSave.png",
                                             [this](engine::Ref* s) { clickSave(s); });
    auto* open = CustomMenuItemImage::create("editor/iconOpen.png",
                                             [this](engine::Ref* s) { clickOpen(s); });
    auto* fresh =
        CustomMenuItemImage::create("editor/iconNew.png", [this](engine::Ref* s) { clickNew(s); });
    auto* play = CustomMenuItemImage::create("editor/iconPlay.png",
                                             [this](engine::Ref* s) { clickPlay(s); });
    editButton = edit;
    saveButton = save;
    openButton = open;
    newButton = fresh;
    playButton = play;

    // Every main button shares the edit button's size.
    const double w = edit ? edit->getContentSize().width : 0;
    const double h = edit ? edit->getContentSize().height : 0;
    const float y = static_cast<float>(H - h / 2);
    const struct {
        CustomMenuItemImage* item;
        float x;
    } places[] = {{edit, static_cast<float>(W - 0.5 * w)},
                  {save, static_cast<float>(W - 1.5 * w)},
                  {open, static_cast<float>(W - 2.5 * w)},
                  {fresh, static_cast<float>(W - 3.5 * w)},
                  {play, 0.5f * W}};
    auto* menu = engine::Menu::create();
    if (!menu)
        return;
    for (const auto& p : places) {
        if (!p.item)
            continue;
        p.item->setPosition(p.x, y);
        menu->addChild(p.item);
    }
    if (play)
        play->setColor(engine::Color3B::GREEN);
    menu->setPosition(0, 0);
    addChild(menu);
}

void InterfaceLayer::addEditMenu() {
    auto* menu = engine::Menu::create();
    if (!menu)
        return;
    CustomMenuItemImage* buttons[std::size(kModeSlots)] = {};
    for (size_t i = 0; i < std::size(kModeSlots); ++i)
        buttons[i] = CustomMenuItemImage::create(kModeSlots[i].image,
                                                 [this](engine::Ref* s) { clickMode(s); });
    diamondButton = buttons[0];
    rectButton = buttons[1];
    deleteButton = buttons[2];
    triangleButton = buttons[3];
    jumpButton = buttons[4];
    moveButton = buttons[5];
    scaleButton = buttons[6];
    teleportButton = buttons[7];
    rect2Button = buttons[8];

    // Every mode button shares the diamond button's size.
    const float w = buttons[0] ? buttons[0]->getContentSize().width : 0;
    const double h = buttons[0] ? buttons[0]->getContentSize().height : 0;
    const float y = static_cast<float>(winSize.height - h / 2);
    for (size_t i = 0; i < std::size(kModeSlots); ++i) {
        if (!buttons[i])
            continue;
        buttons[i]->setTag(kModeSlots[i].mode);
        buttons[i]->setPosition(kModeSlots[i].slot * w, y);
        menu->addChild(buttons[i]);
    }
    modeMenu = menu;
    menu->setPosition(0, 0);
    addChild(menu);
    if (buttons[0])
        clickMode(buttons[0]);
}

void InterfaceLayer::addBlockName(const engine::Vec2& position) {
    auto* box = engine::EditBox::create(engine::Size(kNameBoxWidth, kNameBoxHeight),
                                        "editor/whiteRect.png");
    if (!box)
        return;
    box->setAnchorPoint(engine::Vec2(0, 0.5f));
    box->setPosition(position);
    box->setPlaceHolder("enter name");
    box->setFontColor(engine::Color3B(70, 70, 70));
    nameBox = box;
    addChild(box);
}

engine::Node* InterfaceLayer::modeButton(int mode) const {
    engine::Menu* menu = modeMenu.get();
    if (!menu)
        return nullptr;
    for (const ModeSlot& slot : kModeSlots)
        if (slot.mode == mode)
            return menu->getChildByTag(mode);
    return nullptr;
}

void InterfaceLayer::clickMode(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button)
        return;
    if (engine::Menu* menu = modeMenu.get())
        for (engine::Node* child : menu->getChildren())
            child->setColor(engine::Color3B::WHITE);
    button->setColor(engine::Color3B::GREEN);
    GameManager::shared()->setCurrentEditorMode(button->getTag());
}

void InterfaceLayer::selectMode(int mode) {
    if (engine::Node* button = modeButton(mode))
        clickMode(button);
}

void InterfaceLayer::clickEdit(engine::Ref*) {
    LevelLayer* level = canvas.get();
    if (!level)
        return;
    CustomMenuItemImage* edit = editButton.get();
    if (!level->getEditMode()) {
        if (edit)
            edit->setColor(engine::Color3B::GREEN);
        level->setEditMode(true);
    } else {
        if (edit)
            edit->setColor(engine::Color3B::WHITE);
        level->setEditMode(false);
    }
}

void InterfaceLayer::clickSave(engine::Ref*) {
    GameManager::shared()->saveBlock(getNameBlock());
}

void InterfaceLayer::clickOpen(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button)
        button = openButton.get();
    if (!button)
        return;
    LevelOpenLayer* picker = LevelOpenLayer::create();
    if (!picker)
        return;
    // 0.3 of the button's height below its centre.
    const engine::Vec2 here = getPosition();
    const engine::Vec2 at = button->getPosition();
    const double sh = button->getContentSize().height;
    const engine::Vec2 point(here.x + at.x, static_cast<float>(here.y + at.y - 0.3 * sh));
    picker->initForPoint(point);
    addChild(picker);
    picker->postInit();
}

void InterfaceLayer::clickNew(engine::Ref*) {
    setNameBlock("");
    if (LevelLayer* level = canvas.get())
        level->newBlock();
}

void InterfaceLayer::clickPlay(engine::Ref*) {
    GameManager::shared()->getElements()->removeAllObjects();
    engine::Scene* play = PlayInterfaceLayer::createScene(true);
    if (!play)
        return;
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kPlayFadeSeconds, play));
}

void InterfaceLayer::setNameBlock(const std::string& name) {
    if (engine::EditBox* box = nameBox.get())
        box->setText(name);
    GameManager::shared()->setCurrentLevelName(engine::String::create(name));
}

std::string InterfaceLayer::getNameBlock() const {
    engine::EditBox* box = nameBox.get();
    return box ? box->getText() : std::string();
}

}  // namespace zelvor
