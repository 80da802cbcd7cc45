#pragma once
// The headless application fixture: boots a director at a chosen window size
// with a temporary writable folder and a chosen resource folder, steps whole
// frames, injects touches and keys, and finds nodes.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/headless/RecordingAudioDevice.h"
#include "engine/backend/headless/RecordingRenderDevice.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/render/AssetDecoder.h"
#include "engine/scene/Scene.h"

namespace testing_support {

// The built resources (images, atlas, font, sounds).
std::string builtResources();
// A fresh empty folder under the system's temp folder, removed by the fixture.
std::string makeTempFolder(const std::string& hint);

class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // (Re)starts the engine. resources "" = the built resources. The
    // writable folder stays the same across reboots of one test.
    void boot(int width = 960, int height = 640, const std::string& resources = "");
    // Ends the engine (and the game manager), as at process exit.
    void shutdown();

    engine::Director* director() const { return director_.get(); }
    engine::RecordingRenderDevice& device() { return *device_; }
    engine::RecordingAudioDevice& audio() { return *audio_; }
    const std::string& writable() const { return writable_; }

    // Runs n whole frames (drawing each one on the recording device).
    void step(int n = 1);
    // Waits for the settings store's saves on their way (they are written
    // off the frame) before a test reads the file.
    void settleSaves() { director()->getUserDefault()->drain(); }
    // The stored settings as the file holds them within a few seconds,
    // without draining: true once `check` holds for a fresh read of it.
    bool storedSoon(const std::function<bool(const engine::UserDefault&)>& check) const;
    // Queue input for the next frame, in design points.
    void touchDown(engine::Vec2 p, int id = 0);
    void touchMove(engine::Vec2 p, int id = 0);
    void touchUp(engine::Vec2 p, int id = 0);
    // Down, one frame, up, one frame.
    void tap(engine::Vec2 p);
    // The middle of a node (a button) in design points: where a finger taps it.
    static engine::Vec2 centreOf(const engine::Node* node);
    void keyDown(engine::KeyCode key);
    void keyUp(engine::KeyCode key);

    // Depth-first search of the running scene (or a given root).
    engine::Node* findNode(const std::function<bool(engine::Node*)>& pred,
                           engine::Node* root = nullptr) const;
    std::vector<engine::Node*> findAll(const std::function<bool(engine::Node*)>& pred,
                                       engine::Node* root = nullptr) const;
    template <typename T>
    T* find(engine::Node* root = nullptr) const {
        return static_cast<T*>(
            findNode([](engine::Node* n) { return dynamic_cast<T*>(n) != nullptr; }, root));
    }
    template <typename T>
    std::vector<T*> findAllOf(engine::Node* root = nullptr) const {
        std::vector<T*> out;
        for (engine::Node* n :
             findAll([](engine::Node* x) { return dynamic_cast<T*>(x) != nullptr; }, root))
            out.push_back(static_cast<T*>(n));
        return out;
    }
    engine::Node* findByTag(int tag, engine::Node* root = nullptr) const;
    engine::Node* findByName(const std::string& name, engine::Node* root = nullptr) const;

    // Puts a scene up at once (no transition) and runs one frame.
    void runScene(engine::Scene* scene);

  private:
    std::string writable_;
    std::unique_ptr<engine::AssetDecoder> decoder_;
    std::unique_ptr<engine::RecordingRenderDevice> device_;
    std::unique_ptr<engine::RecordingAudioDevice> audio_;
    std::unique_ptr<engine::Director> director_;
};

}  // namespace testing_support
