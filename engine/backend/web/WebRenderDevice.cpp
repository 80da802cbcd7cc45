#include "engine/backend/web/WebRenderDevice.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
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

// What every fragment program starts with. The atlas is large enough that
// medium precision would miss texels.
//
// Blending in whole steps of 1/255, each cut down as the desktop's software
// renderer cuts it (the colour times the texel, then times its alpha), so that
// both draw the same picture. A texel is k/255 to within far less than the
// margin added before the cut, so it needs no rounding of its own (software
// drawing pays for every step, for every pixel).
const char* const kFragmentPrelude = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
vec4 tintedTexel() {
    vec4 color = floor(v_color * 255.0 + 0.5);
    return floor(texture2D(u_texture, v_uv) * color + 0.001);
}
vec3 premultiplied(vec4 c) {
    return floor(c.rgb * c.a / 255.0 + 0.001);
}
)";

// The blend adds the destination's share rounded; the lowered source makes
// that a cut too.
const char* const kFragmentShader = R"(
void main() {
    vec4 c = tintedTexel();
    gl_FragColor = vec4(max(premultiplied(c) - 0.49, 0.0) / 255.0, c.a / 255.0);
}
)";

// An opaque untinted picture: the general program's arithmetic gives each
// texel back unchanged.
const char* const kCopyShader = R"(
void main() {
    gl_FragColor = texture2D(u_texture, v_uv);
}
)";

// The general program's colour blended over the opaque picture in u_below as
// the blending would (the destination's share added, then rounded), without
// reading the canvas: one pass where the picture and this would take two.
// Quads all of whose corners are opaque white take the texel as it is: a
// colour of 255 multiplies it by 255 exactly (one step less for every pixel
// of the canvas).
const char* const kTinted = "#define OVER_TEXEL tintedTexel()\n";
const char* const kUntinted =
    "#define OVER_TEXEL floor(texture2D(u_texture, v_uv) * 255.0 + 0.001)\n";
const char* const kOverPictureShader = R"(
uniform sampler2D u_below;
uniform vec4 u_belowMap;
void main() {
    vec4 c = OVER_TEXEL;
    vec2 at = gl_FragCoord.xy * u_belowMap.xy + u_belowMap.zw;
    vec3 below = texture2D(u_below, at).rgb * 255.0;
    vec3 blended = max(premultiplied(c) - 0.49, 0.0) + below * (1.0 - c.a / 255.0);
    gl_FragColor = vec4(blended / 255.0, 1.0);
}
)";

enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kColor = 2 };

// Corners as the vertex program puts them: on whole pixels.
float snapped(float v) {
    return std::copysign(std::floor(std::fabs(v)), v);
}

// A quad as recorded (its triangles a, b, c, c, b, d) that is an upright
// rectangle of whole pixels: its corners in `x0..y1`.
bool uprightRect(const Vertex* q, float& x0, float& y0, float& x1, float& y1) {
    const float ax = snapped(q[0].x), ay = snapped(q[0].y);
    const float bx = snapped(q[1].x), by = snapped(q[1].y);
    const float cx = snapped(q[2].x), cy = snapped(q[2].y);
    const float dx = snapped(q[5].x), dy = snapped(q[5].y);
    x0 = std::min(ax, dx);
    x1 = std::max(ax, dx);
    y0 = std::min(ay, dy);
    y1 = std::max(ay, dy);
    // a and d are opposite corners; b and c the other two, one each.
    return x0 < x1 && y0 < y1 &&
           ((bx == ax && by == dy && cx == dx && cy == ay) ||
            (bx == dx && by == ay && cx == ax && cy == dy));
}

GLuint compile(GLenum kind, const char* prelude, const char* defines, const char* source) {
    GLuint shader = glCreateShader(kind);
    const char* const parts[] = {prelude, defines, source};
    glShaderSource(shader, 3, parts, nullptr);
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

void setSampling(bool smooth = false) {
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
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
    if (!device->buildPrograms()) {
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
    for (const Program& p : programs_) {
        if (p.id) {
            glDeleteProgram(p.id);
        }
    }
    emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

bool WebRenderDevice::buildPrograms() {
    const char* const fragments[kPrograms] = {kFragmentShader, kCopyShader, kOverPictureShader,
                                              kOverPictureShader};
    const char* const defines[kPrograms] = {"", "", kTinted, kUntinted};
    for (int kind = 0; kind < kPrograms; ++kind) {
        const GLuint vs = compile(GL_VERTEX_SHADER, "", "", kVertexShader);
        const GLuint fs =
            compile(GL_FRAGMENT_SHADER, kFragmentPrelude, defines[kind], fragments[kind]);
        if (!vs || !fs) {
            return false;
        }
        Program& p = programs_[kind];
        p.id = glCreateProgram();
        glAttachShader(p.id, vs);
        glAttachShader(p.id, fs);
        glBindAttribLocation(p.id, kPosition, "a_pos");
        glBindAttribLocation(p.id, kTexCoord, "a_uv");
        glBindAttribLocation(p.id, kColor, "a_color");
        glLinkProgram(p.id);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = GL_FALSE;
        glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            log(LogPriority::Error, "render", "cannot link the drawing program");
            return false;
        }
        glUseProgram(p.id);
        p.size = glGetUniformLocation(p.id, "u_size");
        p.flip = glGetUniformLocation(p.id, "u_flip");
        p.texSize = glGetUniformLocation(p.id, "u_texSize");
        p.below = glGetUniformLocation(p.id, "u_below");
        p.belowMap = glGetUniformLocation(p.id, "u_belowMap");
        glUniform1i(glGetUniformLocation(p.id, "u_texture"), 0);
        if (p.below >= 0) {
            glUniform1i(p.below, 1);
        }
    }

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
    useProgram(kGeneral);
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

TextureId WebRenderDevice::upload(const Image& image, bool smooth) {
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
    setSampling(smooth);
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
    if (gl_.program < 0) {
        useProgram(kGeneral);
    }
    if (gl_.targetKnown && gl_.target == target) {
        return;
    }
    const DeviceTexture* t = target ? lookup(target) : nullptr;
    const int w = t ? t->width : outputWidth_;
    const int h = t ? t->height : outputHeight_;
    glBindFramebuffer(GL_FRAMEBUFFER, t ? t->framebuffer : 0);
    glViewport(0, 0, w, h);
    const Program& p = programs_[gl_.program];
    glUniform2f(p.size, static_cast<float>(std::max(1, w)), static_cast<float>(std::max(1, h)));
    glUniform1f(p.flip, t ? -1.0f : 1.0f);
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
    wholeFrame_ = true;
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

void WebRenderDevice::draw(const DrawBatch& batch) {
    Command c;
    c.texture = whiteTexture_;
    bool opaqueTexels = true;
    if (batch.texture) {
        const DeviceTexture* t = lookup(batch.texture);
        if (!t) {
            return;  // a texture this device never made (or already destroyed)
        }
        c.texture = t->texture;
        c.texWidth = t->width;
        c.texHeight = t->height;
        opaqueTexels = t->opaque;
    }
    // GL draws triangles: each quad is its two, one after the other.
    c.first = static_cast<int>(frame_.size());
    size_t next = 0;
    bool leading = true;
    for (const DrawRun& run : batch.runs) {
        const size_t n = static_cast<size_t>(std::max(run.vertices(), 0));
        if (next + n > batch.vertices.size()) {
            break;
        }
        const Vertex* v = batch.vertices.data() + next;
        if (run.kind == DrawRun::Kind::Quads) {
            for (int q = 0; q < run.count; ++q, v += 4) {
                frame_.insert(frame_.end(), {v[0], v[1], v[2], v[2], v[1], v[3]});
            }
            c.quads += leading ? run.count : 0;
        } else {
            frame_.insert(frame_.end(), v, v + n);
            leading = leading && n == 0;
        }
        next += n;
    }
    c.count = static_cast<int>(frame_.size()) - c.first;
    if (c.count <= 0) {
        return;
    }
    const auto begin = frame_.begin() + c.first;
    // Opaque colours over opaque texels blend to themselves exactly: drawn
    // without blending, nothing below needs reading (an opaque picture that
    // covers the whole canvas).
    c.opaque = batch.blend == BlendMode::Alpha && opaqueTexels &&
               std::all_of(begin, frame_.end(), [](const Vertex& v) { return v.color.a == 255; });
    c.white = std::all_of(begin, frame_.end(), [](const Vertex& v) {
        return v.color.r == 255 && v.color.g == 255 && v.color.b == 255 && v.color.a == 255;
    });
    c.target = target_;
    c.scissor = scissor_;
    c.blend = batch.blend;
    ++drawCalls_;
    if (!commands_.empty()) {
        Command& last = commands_.back();
        if (last.kind == Command::Kind::Draw && last.target == c.target &&
            sameRect(last.scissor, c.scissor) && last.texture == c.texture &&
            last.blend == c.blend && last.opaque == c.opaque &&
            (!c.opaque || last.white == c.white) && last.first + last.count == c.first) {
            if (last.quads * 6 == last.count) {
                last.quads += c.quads;
            }
            last.count += c.count;
            last.white = last.white && c.white;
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
    if (checkPasses_) {
        checkPasses();
    }
    flush();
    // The browser shows the drawing buffer when the frame's callback returns.
}

void WebRenderDevice::useProgram(int kind) {
    if (gl_.program == kind) {
        return;
    }
    glUseProgram(programs_[kind].id);
    gl_.program = kind;
    // Uniforms belong to a program: the target's and the texture's are set
    // again for this one.
    gl_.targetKnown = false;
    gl_.texSizeKnown = false;
}

bool WebRenderDevice::coversCanvas(const Command& c, Picture* out) const {
    if (c.kind != Command::Kind::Draw || c.target != 0 || c.scissor || !c.opaque || !c.white ||
        c.quads != 1 || c.count != 6) {
        return false;
    }
    const Vertex* q = &frame_[static_cast<size_t>(c.first)];
    float x0, y0, x1, y1;
    if (!uprightRect(q, x0, y0, x1, y1) || x0 > 0 || y0 > 0 || x1 < outputWidth_ ||
        y1 < outputHeight_) {
        return false;
    }
    // Its texture coordinates, as the vertex program snaps them, must follow
    // the rectangle's sides: u from x alone, v from y alone.
    float u[2] = {0, 0}, v[2] = {0, 0};
    bool uSet[2] = {false, false}, vSet[2] = {false, false};
    for (int i = 0; i < 6; ++i) {
        const int ix = snapped(q[i].x) == x1 ? 1 : 0;
        const int iy = snapped(q[i].y) == y1 ? 1 : 0;
        const float su =
            std::floor(q[i].u * static_cast<float>(c.texWidth)) / static_cast<float>(c.texWidth);
        const float sv =
            std::floor(q[i].v * static_cast<float>(c.texHeight)) / static_cast<float>(c.texHeight);
        if ((uSet[ix] && u[ix] != su) || (vSet[iy] && v[iy] != sv)) {
            return false;
        }
        u[ix] = su;
        v[iy] = sv;
        uSet[ix] = vSet[iy] = true;
    }
    if (out) {
        // GL's window pixels count rows from the bottom; ours from the top.
        out->texture = c.texture;
        out->scaleX = (u[1] - u[0]) / (x1 - x0);
        out->offsetX = u[0] - x0 * out->scaleX;
        const float perRow = (v[1] - v[0]) / (y1 - y0);
        out->scaleY = -perRow;
        out->offsetY = v[0] + (static_cast<float>(outputHeight_) - y0) * perRow;
    }
    return true;
}

bool WebRenderDevice::coveredBy(const Command& c, Cover& out) const {
    if (c.kind != Command::Kind::Draw || c.target != 0 || c.scissor ||
        c.blend != BlendMode::Alpha) {
        return false;
    }
    // Some hundred quads at most are looked at (small ones can come first).
    constexpr int kMostQuads = 128;
    struct Rows {
        float top, bottom;
    };
    const auto byTop = [](const Rows& a, const Rows& b) { return a.top < b.top; };
    Rows rows[kMostQuads];
    int rowCount = 0;
    // Where two canvas-wide rows overlap.
    Rows overlaps[kMostQuads];
    int overlapCount = 0;
    const float w = static_cast<float>(outputWidth_), h = static_cast<float>(outputHeight_);
    float otherTop = h, otherBottom = 0;
    const int quads = std::min(c.quads, kMostQuads);
    for (int n = 0; n < quads; ++n) {
        const Vertex* q = &frame_[static_cast<size_t>(c.first + n * 6)];
        float x0, y0, x1, y1;
        // Any other quad (turned, or too small to cover a pixel) touches only
        // rows within its corners' span.
        const bool upright = uprightRect(q, x0, y0, x1, y1);
        if (!upright) {
            x0 = x1 = snapped(q[0].x);
            y0 = y1 = snapped(q[0].y);
            for (int i = 1; i < 6; ++i) {
                x0 = std::min(x0, snapped(q[i].x));
                x1 = std::max(x1, snapped(q[i].x));
                y0 = std::min(y0, snapped(q[i].y));
                y1 = std::max(y1, snapped(q[i].y));
            }
        }
        x0 = std::max(x0, 0.0f);
        y0 = std::max(y0, 0.0f);
        x1 = std::min(x1, w);
        y1 = std::min(y1, h);
        if (x1 <= x0 || y1 <= y0) {
            continue;  // off the canvas, or no pixel's centre inside
        }
        if (!upright || x0 > 0 || x1 < w) {
            otherTop = std::min(otherTop, y0);
            otherBottom = std::max(otherBottom, y1);
            continue;
        }
        for (int i = 0; i < rowCount; ++i) {
            const float top = std::max(y0, rows[i].top), bottom = std::min(y1, rows[i].bottom);
            if (top < bottom) {
                if (overlapCount == kMostQuads) {
                    return false;
                }
                overlaps[overlapCount++] = {top, bottom};
            }
        }
        rows[rowCount++] = {y0, y1};
        // The rows' union, top to bottom.
        Rows sorted[kMostQuads];
        std::copy(rows, rows + rowCount, sorted);
        std::sort(sorted, sorted + rowCount, byTop);
        float covered = 0, reached = 0;
        for (int i = 0; i < rowCount; ++i) {
            covered += std::max(0.0f, sorted[i].bottom - std::max(sorted[i].top, reached));
            reached = std::max(reached, sorted[i].bottom);
        }
        if (covered < h) {
            continue;
        }
        // The bands, merged where they touch or nearly do: a few rows in two
        // passes cost less than the draws of one more band.
        constexpr float kBandGap = 16;
        Rows bands[kMostQuads + 1];
        int bandCount = overlapCount;
        std::copy(overlaps, overlaps + overlapCount, bands);
        if (otherTop < otherBottom) {
            bands[bandCount++] = {otherTop, otherBottom};
        }
        std::sort(bands, bands + bandCount, byTop);
        out = Cover{};
        out.quads = n + 1;
        for (int i = 0; i < bandCount; ++i) {
            if (out.bands > 0 && bands[i].top <= out.bandBottom[out.bands - 1] + kBandGap) {
                out.bandBottom[out.bands - 1] =
                    std::max(out.bandBottom[out.bands - 1], static_cast<int>(bands[i].bottom));
                continue;
            }
            if (out.bands == kMostBands) {
                return false;
            }
            out.bandTop[out.bands] = static_cast<int>(bands[i].top);
            out.bandBottom[out.bands] = static_cast<int>(bands[i].bottom);
            ++out.bands;
        }
        return true;
    }
    return false;
}

void WebRenderDevice::flush() {
    wholeFrame_ = false;
    if (commands_.empty()) {
        return;
    }
    play();
    commands_.clear();
    frame_.clear();
}

void WebRenderDevice::play() {
    if (!frame_.empty()) {
        // A fresh store each frame: nothing waits for last frame's draws.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame_.size() * sizeof(Vertex)),
                     frame_.data(), GL_STREAM_DRAW);
    }
    // The draw before, when it covered the canvas with a picture that was
    // left for this draw's quads to take in.
    const Command* picture = nullptr;
    Picture below;
    for (size_t i = 0; i < commands_.size(); ++i) {
        const Command& c = commands_[i];
        if (c.target && !lookup(c.target)) {
            continue;
        }
        const Command* next = i + 1 < commands_.size() ? &commands_[i + 1] : nullptr;
        if (c.kind == Command::Kind::Clear) {
            // Hidden at once by an opaque picture: nothing to clear.
            if (onePass_ && next && next->target == c.target && coversCanvas(*next, nullptr)) {
                continue;
            }
            bindTarget(c.target);
            bindScissor(std::nullopt);
            glClearColor(c.clear.r / 255.0f, c.clear.g / 255.0f, c.clear.b / 255.0f,
                         c.clear.a / 255.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            continue;
        }
        Cover cover;
        if (onePass_ && next && coversCanvas(c, &below)) {
            if (coveredBy(*next, cover)) {
                picture = &c;
                continue;
            }
            ++passByPassBackgrounds_;
        }
        int first = c.first, count = c.count;
        if (picture && coveredBy(c, cover)) {
            const int taken = cover.quads * 6;
            ++onePassBackgrounds_;
            if (cover.bands > 0) {
                ++bandedBackgrounds_;
            }
            const auto rows = [this](int top, int bottom) {
                return PixelRect{0, top, outputWidth_, bottom - top};
            };
            // In the bands, the picture and the quads as they come.
            for (int b = 0; b < cover.bands; ++b) {
                drawRange(kCopy, *picture, picture->first, picture->count,
                          rows(cover.bandTop[b], cover.bandBottom[b]));
            }
            for (int b = 0; b < cover.bands; ++b) {
                drawRange(kGeneral, c, first, taken, rows(cover.bandTop[b], cover.bandBottom[b]));
            }
            // Elsewhere each pixel has one quad over the picture.
            const int over = c.white ? kOverPictureWhite : kOverPicture;
            useProgram(over);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, below.texture);
            glActiveTexture(GL_TEXTURE0);
            glUniform4f(programs_[over].belowMap, below.scaleX, below.scaleY, below.offsetX,
                        below.offsetY);
            if (cover.bands == 0) {
                drawRange(over, c, first, taken, std::nullopt);
            } else {
                int from = 0;
                for (int b = 0; b <= cover.bands; ++b) {
                    const int to = b < cover.bands ? cover.bandTop[b] : outputHeight_;
                    if (to > from) {
                        drawRange(over, c, first, taken, rows(from, to));
                    }
                    if (b < cover.bands) {
                        from = cover.bandBottom[b];
                    }
                }
            }
            first += taken;
            count -= taken;
        }
        picture = nullptr;
        if (count > 0) {
            drawRange(onePass_ && c.opaque && c.white ? kCopy : kGeneral, c, first, count,
                      c.scissor);
        }
    }
}

void WebRenderDevice::checkPasses() {
    // Only a frame recorded whole, on the canvas alone, can be played twice:
    // its first step clears the canvas, and nothing else is drawn into.
    const bool whole = wholeFrame_ && !commands_.empty() &&
                       commands_.front().kind == Command::Kind::Clear &&
                       std::all_of(commands_.begin(), commands_.end(),
                                   [](const Command& c) { return c.target == 0; });
    if (!whole || !onePass_) {
        return;
    }
    const auto canvas = [this] {
        std::vector<uint8_t> pixels(static_cast<size_t>(outputWidth_) * outputHeight_ * 4);
        bindTarget(0);
        glReadPixels(0, 0, outputWidth_, outputHeight_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    play();
    const std::vector<uint8_t> merged = canvas();
    onePass_ = false;
    forgetState();
    play();
    onePass_ = true;
    ++checkedFrames_;
    if (canvas() != merged) {
        ++mismatchedFrames_;
    }
    forgetState();
}

void WebRenderDevice::drawRange(int program, const Command& c, int first, int count,
                                const std::optional<PixelRect>& scissor) {
    useProgram(program);
    bindTarget(c.target);
    bindScissor(scissor);
    bindTexture(c.texture);
    setTexSize(c.texWidth, c.texHeight);
    setBlending(program == kGeneral && !c.opaque, c.blend);
    glDrawArrays(GL_TRIANGLES, first, count);
}

void WebRenderDevice::setTexSize(int width, int height) {
    if (gl_.texSizeKnown && gl_.texWidth == width && gl_.texHeight == height) {
        return;
    }
    glUniform2f(programs_[gl_.program].texSize, static_cast<float>(width),
                static_cast<float>(height));
    gl_.texWidth = width;
    gl_.texHeight = height;
    gl_.texSizeKnown = true;
}

void WebRenderDevice::setBlending(bool blending, BlendMode blend) {
    if (!gl_.blendingKnown || gl_.blending != blending) {
        if (blending) {
            glEnable(GL_BLEND);
        } else {
            glDisable(GL_BLEND);
        }
        gl_.blending = blending;
        gl_.blendingKnown = true;
    }
    if (blending && (!gl_.blendKnown || gl_.blend != blend)) {
        setBlend(blend);
        gl_.blend = blend;
        gl_.blendKnown = true;
    }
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
