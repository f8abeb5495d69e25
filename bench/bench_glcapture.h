// What a frame draws, recorded at the OpenGL calls: the bench program is
// linked with glDrawArrays and SDL_GL_SwapWindow wrapped
// (bench/CMakeLists.txt), and while a
// recording runs each draw call's vertices, texture coordinates and colours
// are copied with the state it is drawn in (texture, blending, program,
// matrices, viewport, scissor box). A replay draws the same draws in another
// context that shares the recording context's textures and programs, setting
// only the state that changed since the draw before, as a minimal program
// would. Outside a recording the wrapper only passes the call on (both
// sides of every GL benchmark pay that alike, as they do for the swap).
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <array>
#include <string>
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
};

// Draws the recorded draws in the current context, whose settings `replay`
// holds.
void Replay(const std::vector<TDraw>& draws, TReplayState& replay);
} // namespace bench_glcapture
