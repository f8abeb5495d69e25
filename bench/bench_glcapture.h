// What a frame draws, recorded at the OpenGL calls: the bench program is
// linked with glDrawArrays and SDL_GL_SwapWindow wrapped
// (bench/CMakeLists.txt), and while a
// recording runs each draw call's vertices, texture coordinates and colours
// are copied with the state it is drawn in (texture and the filters it is
// sampled with, blending, program, matrices, viewport, scissor box). The
// textures the draws use can then be read back (size, format, parameters,
// texels), and the whole capture written to a file, so that another process
// uploads textures of its own with the same texels and replays the same
// draws, setting only the state that changed since the draw before, as a
// minimal program would. Outside a recording the wrapper only passes the
// call on (both sides of every GL benchmark pay that alike, as they do for
// the swap).
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_glcapture
{
struct TDrawState
{
    GLuint texture = 0; // 0: texturing off
    bool blend = false;
    GLint blendSource = GL_ONE;
    GLint blendDestination = GL_ZERO;
    GLuint program = 0;
    std::array<GLint, 4> viewport{};
    bool scissor = false;
    std::array<GLint, 4> scissorBox{};
    std::array<GLfloat, 16> projection{};
    std::array<GLfloat, 16> modelview{};
    // The filters the texture is sampled with on unit 0 (a bound sampler
    // object's, else the texture's own).
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;

    bool operator==(const TDrawState& other) const;
    bool operator!=(const TDrawState& other) const { return !(*this == other); }
};

struct TDraw
{
    GLenum mode = GL_TRIANGLE_FAN;
    GLsizei count = 0;
    TDrawState state;
    int vertexSize = 2;
    std::vector<GLfloat> vertices;
    std::vector<GLfloat> texCoords;       // empty: no texture coordinate array
    std::vector<GLubyte> colours;         // empty: the current colour below
    std::array<GLfloat, 4> colour{1, 1, 1, 1};
};

// A texture the draws use: its level 0 as RGBA bytes, with its size,
// internal format and parameters.
struct TTexture
{
    GLuint id = 0;
    GLint width = 0;
    GLint height = 0;
    GLint internalFormat = GL_RGBA;
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    GLint wrapS = GL_REPEAT;
    GLint wrapT = GL_REPEAT;
    GLint generateMipmap = GL_FALSE;
    std::vector<unsigned char> rgba;
};

// A recorded frame and what replaying it needs and is checked against.
struct TCapture
{
    int width = 0;        // the window's size
    int height = 0;
    int swapInterval = 0; // the recording context's
    double vertices = 0;  // the vertices the recorded frame submitted
    std::vector<unsigned char> picture; // its picture (RGB rows, bottom-up)
    std::vector<TTexture> textures;
    std::vector<TDraw> draws;
};

// Reads back every texture the draws use from the current context (level
// 0, RGBA bytes, with size, format and parameters).
std::vector<TTexture> ReadTextures(const std::vector<TDraw>& draws);
// Makes the textures in the current context (the same texels, size,
// format and parameters, uploaded by this process) and points the draws at
// them. False when a texture could not be made.
bool UploadTextures(const std::vector<TTexture>& textures, std::vector<TDraw>& draws);

// A capture to a file and back; false when it cannot be written or read.
bool Save(const TCapture& capture, const std::string& path);
bool Load(const std::string& path, TCapture& capture);

// The picture of the next frame any window swaps (read from its back
// buffer right before the swap, RGB rows) goes to `picture`.
void ReadNextFrame(std::vector<unsigned char>& picture);

// Starts recording the draws of the current context; Stop ends it and gives
// them. `error` is empty unless a draw used arrays of a kind the recording
// does not copy (then the draws are not complete).
void Start();
std::vector<TDraw> Stop(std::string& error);

// What a replaying context was last set to; its first replay sets every
// setting.
struct TReplayState
{
    TDrawState state;
    bool texCoords = false;
    bool colours = false;
    bool first = true;
    // The filters each texture was last set to by the replay.
    std::map<GLuint, std::pair<GLint, GLint>> filters;
};

// Draws the recorded draws in the current context, whose settings `replay`
// holds.
void Replay(const std::vector<TDraw>& draws, TReplayState& replay);
} // namespace bench_glcapture
