#include "engine/backend/web/WebRenderDevice.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace engine {

namespace {

const char* const kVertexShader = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_color;
uniform vec2 u_size;
uniform vec2 u_texSize;
uniform float u_flip;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    // Corners stand on whole pixels and whole texels, as in the desktop's
    // software renderer, so that both draw the same picture.
    vec2 p = sign(a_pos) * floor(abs(a_pos));
    // Output pixels, origin top left, to clip space. Render targets are drawn
    // upside down so that their first row is the picture's top, as in an image.
    gl_Position = vec4(p.x / u_size.x * 2.0 - 1.0, (1.0 - p.y / u_size.y * 2.0) * u_flip,
                       0.0, 1.0);
    v_uv = floor(a_uv * u_texSize) / u_texSize;
    v_color = a_color;
}
)";

// The atlas is large enough that medium precision would miss texels.
const char* const kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    // Blending in whole steps of 1/255, each cut down as the desktop's
    // software renderer cuts it (the colour times the texel, then times its
    // alpha), so that both draw the same picture. The blend adds the
    // destination's share rounded; the lowered source makes that a cut too.
    vec4 texel = floor(texture2D(u_texture, v_uv) * 255.0 + 0.5);
    vec4 color = floor(v_color * 255.0 + 0.5);
    vec4 c = floor(texel * color / 255.0 + 0.001);
    vec3 premultiplied = floor(c.rgb * c.a / 255.0 + 0.001);
    gl_FragColor = vec4(max(premultiplied - 0.49, 0.0) / 255.0, c.a / 255.0);
}
)";

enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kColor = 2 };

GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[512] = {};
        glGetShaderInfoLog(shader, sizeof info - 1, nullptr, info);
        log(LogPriority::Error, "render", std::string("cannot compile a shader: ") + info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The shader hands on colours already multiplied by their alpha.
void setBlend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Alpha:
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            return;
        case BlendMode::Additive:
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            return;
    }
}

void setSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // WebGL 1 samples textures of any size only without wrapping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool sameRect(const std::optional<PixelRect>& a, const std::optional<PixelRect>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
}

}  // namespace

std::unique_ptr<WebRenderDevice> WebRenderDevice::createForCanvas(const char* canvasSelector) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;  // the page never shows through the game
    attributes.depth = false;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.premultipliedAlpha = false;
    attributes.majorVersion = 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(canvasSelector, &attributes);
    if (context <= 0 ||
        emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        log(LogPriority::Error, "render", "this browser gives no WebGL to draw with");
        return nullptr;
    }
    std::unique_ptr<WebRenderDevice> device(new WebRenderDevice(context));
    if (!device->buildProgram()) {
        return nullptr;
    }
    return device;
}

WebRenderDevice::WebRenderDevice(intptr_t context) : context_(context) {
    readOutputSize();
}

WebRenderDevice::~WebRenderDevice() {
    for (auto& [id, t] : textures_) {
        if (t.framebuffer) {
            glDeleteFramebuffers(1, &t.framebuffer);
        }
        glDeleteTextures(1, &t.texture);
    }
    if (whiteTexture_) {
        glDeleteTextures(1, &whiteTexture_);
    }
    if (buffer_) {
        glDeleteBuffers(1, &buffer_);
    }
    if (program_) {
        glDeleteProgram(program_);
    }
    emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

bool WebRenderDevice::buildProgram() {
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) {
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glBindAttribLocation(program_, kPosition, "a_pos");
    glBindAttribLocation(program_, kTexCoord, "a_uv");
    glBindAttribLocation(program_, kColor, "a_color");
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        log(LogPriority::Error, "render", "cannot link the drawing program");
        return false;
    }
    glUseProgram(program_);
    sizeUniform_ = glGetUniformLocation(program_, "u_size");
    flipUniform_ = glGetUniformLocation(program_, "u_flip");
    texSizeUniform_ = glGetUniformLocation(program_, "u_texSize");
    samplerUniform_ = glGetUniformLocation(program_, "u_texture");
    glUniform1i(samplerUniform_, 0);

    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    constexpr GLsizei kStride = sizeof(Vertex);
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kTexCoord);
    glEnableVertexAttribArray(kColor);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));

    // Untextured triangles sample one white texel: one program for both.
    glGenTextures(1, &whiteTexture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    setSampling();

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    forgetState();
    return true;
}

void WebRenderDevice::readOutputSize() {
    int w = 0, h = 0;
    emscripten_webgl_get_drawing_buffer_size(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_),
                                             &w, &h);
    outputWidth_ = w;
    outputHeight_ = h;
}

const WebRenderDevice::DeviceTexture* WebRenderDevice::lookup(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
}

TextureId WebRenderDevice::createTexture(const Image& image) {
    if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return 0;
    }
    // Asking GL whether the upload worked would wait for the browser's GPU
    // process; too large is the failure to expect, so that is checked first.
    if (image.width > maxTextureSize_ || image.height > maxTextureSize_) {
        log(LogPriority::Warn, "render",
            "cannot create a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " texture (at most " + std::to_string(maxTextureSize_) + " a side here)");
        return 0;
    }
    DeviceTexture t;
    t.width = image.width;
    t.height = image.height;
    glGenTextures(1, &t.texture);
    bindTexture(t.texture);
    setSampling();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    t.opaque = true;
    const size_t texels = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < texels && t.opaque; ++i) {
        t.opaque = image.rgba[i * 4 + 3] == 255;
    }
    const TextureId id = ++nextId_;
    textures_.emplace(id, t);
    return id;
}

void WebRenderDevice::destroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) {
        return;
    }
    // What was recorded may draw with it still.
    flush();
    if (target_ == id) {
        target_ = 0;
    }
    if (it->second.framebuffer) {
        glDeleteFramebuffers(1, &it->second.framebuffer);
    }
    glDeleteTextures(1, &it->second.texture);
    textures_.erase(it);
    forgetState();
}

TextureId WebRenderDevice::createRenderTarget(int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    DeviceTexture t;
    t.width = width;
    t.height = height;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    setSampling();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // A new target starts transparent.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    forgetState();
    if (!complete) {
        log(LogPriority::Warn, "render", "cannot create a render target");
        glDeleteFramebuffers(1, &t.framebuffer);
        glDeleteTextures(1, &t.texture);
        return 0;
    }
    const TextureId id = ++nextId_;
    textures_.emplace(id, t);
    return id;
}

void WebRenderDevice::bindTarget(TextureId target) {
    if (gl_.targetKnown && gl_.target == target) {
        return;
    }
    const DeviceTexture* t = target ? lookup(target) : nullptr;
    const int w = t ? t->width : outputWidth_;
    const int h = t ? t->height : outputHeight_;
    glBindFramebuffer(GL_FRAMEBUFFER, t ? t->framebuffer : 0);
    glViewport(0, 0, w, h);
    glUniform2f(sizeUniform_, static_cast<float>(std::max(1, w)),
                static_cast<float>(std::max(1, h)));
    glUniform1f(flipUniform_, t ? -1.0f : 1.0f);
    gl_.target = t ? target : 0;
    gl_.targetKnown = true;
    gl_.scissorKnown = false;  // its rows count from the target's own edge
}

void WebRenderDevice::bindScissor(const std::optional<PixelRect>& scissor) {
    if (gl_.scissorKnown && sameRect(gl_.scissor, scissor)) {
        return;
    }
    gl_.scissor = scissor;
    gl_.scissorKnown = true;
    if (!scissor) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const int w = std::max(0, scissor->w);
    const int h = std::max(0, scissor->h);
    // GL counts rows from the bottom; a render target is drawn flipped, so
    // its rows already run from the top.
    const int y = gl_.target ? scissor->y : outputHeight_ - scissor->y - h;
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissor->x, y, w, h);
}

void WebRenderDevice::bindTexture(unsigned texture) {
    if (gl_.textureKnown && gl_.texture == texture) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    gl_.texture = texture;
    gl_.textureKnown = true;
}

void WebRenderDevice::beginFrame(const Color4B& clear) {
    flush();  // a frame that was never ended is drawn all the same
    drawCalls_ = 0;
    target_ = 0;
    // The page resizes the canvas with the window.
    readOutputSize();
    forgetState();
    scissor_.reset();
    Command c;
    c.kind = Command::Kind::Clear;
    c.clear = clear;
    commands_.push_back(c);
}

void WebRenderDevice::setRenderTarget(TextureId target, const Color4B* clear) {
    if (target && !lookup(target)) {
        log(LogPriority::Warn, "render", "unknown render target " + std::to_string(target));
        return;
    }
    target_ = target;
    if (clear) {
        Command c;
        c.kind = Command::Kind::Clear;
        c.target = target;
        c.clear = *clear;  // the whole target, whatever the scissor
        commands_.push_back(c);
    }
}

void WebRenderDevice::drawTriangles(TextureId texture, BlendMode blend, const Vertex* vertices,
                                    int count) {
    count -= count % 3;
    if (!vertices || count <= 0) {
        return;
    }
    Command c;
    c.texture = whiteTexture_;
    bool opaqueTexels = true;
    if (texture) {
        const DeviceTexture* t = lookup(texture);
        if (!t) {
            return;  // a texture this device never made (or already destroyed)
        }
        c.texture = t->texture;
        c.texWidth = t->width;
        c.texHeight = t->height;
        opaqueTexels = t->opaque;
    }
    // Opaque colours over opaque texels blend to themselves exactly: drawn
    // without blending, nothing below needs reading (the background's
    // gradient covers the whole picture).
    c.opaque =
        blend == BlendMode::Alpha && opaqueTexels &&
        std::all_of(vertices, vertices + count, [](const Vertex& v) { return v.color.a == 255; });
    c.target = target_;
    c.scissor = scissor_;
    c.blend = blend;
    c.first = static_cast<int>(frame_.size());
    c.count = count;
    frame_.insert(frame_.end(), vertices, vertices + count);
    ++drawCalls_;
    if (!commands_.empty()) {
        Command& last = commands_.back();
        if (last.kind == Command::Kind::Draw && last.target == c.target &&
            sameRect(last.scissor, c.scissor) && last.texture == c.texture &&
            last.blend == c.blend && last.opaque == c.opaque &&
            last.first + last.count == c.first) {
            last.count += count;
            return;
        }
    }
    commands_.push_back(c);
}

void WebRenderDevice::setScissor(const PixelRect* rect) {
    if (rect) {
        scissor_ = *rect;
    } else {
        scissor_.reset();
    }
}

void WebRenderDevice::endFrame() {
    flush();
    // The browser shows the drawing buffer when the frame's callback returns.
}

void WebRenderDevice::flush() {
    if (commands_.empty()) {
        return;
    }
    if (!frame_.empty()) {
        // A fresh store each frame: nothing waits for last frame's draws.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame_.size() * sizeof(Vertex)),
                     frame_.data(), GL_STREAM_DRAW);
    }
    for (const Command& c : commands_) {
        if (c.target && !lookup(c.target)) {
            continue;
        }
        bindTarget(c.target);
        if (c.kind == Command::Kind::Clear) {
            bindScissor(std::nullopt);
            glClearColor(c.clear.r / 255.0f, c.clear.g / 255.0f, c.clear.b / 255.0f,
                         c.clear.a / 255.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            continue;
        }
        bindScissor(c.scissor);
        bindTexture(c.texture);
        if (!gl_.texSizeKnown || gl_.texWidth != c.texWidth || gl_.texHeight != c.texHeight) {
            glUniform2f(texSizeUniform_, static_cast<float>(c.texWidth),
                        static_cast<float>(c.texHeight));
            gl_.texWidth = c.texWidth;
            gl_.texHeight = c.texHeight;
            gl_.texSizeKnown = true;
        }
        const bool blending = !c.opaque;
        if (!gl_.blendingKnown || gl_.blending != blending) {
            if (blending) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
            gl_.blending = blending;
            gl_.blendingKnown = true;
        }
        if (blending && (!gl_.blendKnown || gl_.blend != c.blend)) {
            setBlend(c.blend);
            gl_.blend = c.blend;
            gl_.blendKnown = true;
        }
        glDrawArrays(GL_TRIANGLES, c.first, c.count);
    }
    commands_.clear();
    frame_.clear();
}

bool WebRenderDevice::readPixels(Image& out) {
    flush();
    Image img;
    img.width = outputWidth_;
    img.height = outputHeight_;
    if (img.empty()) {
        return false;
    }
    bindTarget(0);
    img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    // GL reads bottom row first; images run top to bottom.
    const size_t row = static_cast<size_t>(img.width) * 4;
    std::vector<uint8_t> swap(row);
    for (int y = 0; y < img.height / 2; ++y) {
        uint8_t* a = &img.rgba[static_cast<size_t>(y) * row];
        uint8_t* b = &img.rgba[static_cast<size_t>(img.height - 1 - y) * row];
        std::copy(a, a + row, swap.data());
        std::copy(b, b + row, a);
        std::copy(swap.data(), swap.data() + row, b);
    }
    out = std::move(img);
    return true;
}

}  // namespace engine
