/*
 * Holds the GLSL 1.20 sources of the model and shadow shaders and wraps a vertex and a fragment
 * shader linked into one program. The constructor compiles both stages, links them and notes
 * whether all of it worked; Uniform and Attribute then look names up in that program on first use
 * and remember the answer. The calls go straight to OpenGL, so a context must be current from
 * construction to destruction.
 */
#include "modellib/shader.h"

#include "baselib/charholder.h"
#include "baselib/log.h"

#include <GL/glew.h>

#include <vector>

namespace modellib
{

// Blends four bone matrices a vertex. The fourth weight sent is ignored and worked out as the rest
// to 1: weights 0.5, 0.3 and 0.1 leave 0.1, and three zeros leave the vertex wholly to its fourth
// bone. The normal goes through with w = 0, so that translations do not move it. The array's 60
// matrices are the importer's limit of bones a mesh; the two must change together. The extension
// is there for the integer attribute of bone indices.
const char* const kSkinningVertexSource = R"(#version 120
#extension GL_EXT_gpu_shader4 : enable
uniform mat4 projectionMatrix;
uniform mat4 viewMatrix;
uniform mat4 modelMatrix;
uniform mat4 boneMatrices[60];
attribute vec4 inPosition;
attribute vec3 inNormal;
attribute vec4 inColor;
attribute vec2 inTexCoord;
attribute vec4 inBoneWeights;
attribute ivec4 inBoneIndices;
varying vec4 worldPosition;
varying vec3 worldNormal;
varying vec4 outColor;
varying vec2 outTexCoord;
void main()
{
    vec4 w = inBoneWeights;
    w.w = 1.0 - (w.x + w.y + w.z);
    mat4 skin = w.x * boneMatrices[inBoneIndices.x] + w.y * boneMatrices[inBoneIndices.y]
              + w.z * boneMatrices[inBoneIndices.z] + w.w * boneMatrices[inBoneIndices.w];
    vec4 p = skin * inPosition;
    vec4 n = skin * vec4(inNormal, 0.0);
    worldNormal = (modelMatrix * n).xyz;
    worldPosition = modelMatrix * p;
    gl_Position = projectionMatrix * viewMatrix * worldPosition;
    outColor = inColor;
    outTexCoord = inTexCoord;
}
)";

// The lit and the toon stage differ only in the diffuse factor.
#define QV_MODEL_FRAGMENT(DECLARATION, FACTOR)                                      \
    "#version 120\n"                                                                \
    "uniform vec3 lightPosition;\n"                                                 \
    "uniform vec4 lightAmbientColor;\n"                                             \
    "uniform vec4 lightDiffuseColor;\n"                                             \
    "uniform vec4 contourColor;\n"                                                  \
    "uniform int useTexture;\n"                                                     \
    "uniform sampler2D texture;\n" DECLARATION                                      \
    "varying vec4 worldPosition;\n"                                                 \
    "varying vec3 worldNormal;\n"                                                   \
    "varying vec4 outColor;\n"                                                      \
    "varying vec2 outTexCoord;\n"                                                   \
    "void main()\n"                                                                 \
    "{\n"                                                                           \
    "    if (useTexture > 1)\n"                                                     \
    "    {\n"                                                                       \
    "        gl_FragColor = contourColor;\n"                                        \
    "        return;\n"                                                             \
    "    }\n"                                                                       \
    "    vec3 n = normalize(worldNormal);\n"                                        \
    "    vec3 l = normalize(lightPosition);\n"                                      \
    "    vec4 c = useTexture == 0 ? outColor : texture2D(texture, outTexCoord);\n"  \
    "    float light = max(0.0, dot(n, l));\n"                                      \
    "    vec4 colour = c * lightAmbientColor + c * lightDiffuseColor * " FACTOR ";\n" \
    "    colour.a = 1.0;\n"                                                         \
    "    gl_FragColor = colour;\n"                                                  \
    "}\n"

// useTexture picks the colour: 0 the vertex colour, 1 the texture, above 1 the flat contour colour
// without any light. The light's position is normalised and used as a direction, so its distance
// has no effect. A colour of 0.8 with ambient 0.2, diffuse 1.0 and a light factor of 0.5 gives
// 0.16 + 0.4 = 0.56.
const char* const kLitFragmentSource = QV_MODEL_FRAGMENT("", "light");
// The light factor, 0 to 1, is the place looked up in a one-dimensional texture, whose steps make
// the bands of the toon look. Only this stage declares toonTexture, so its location is -1 in a lit
// program.
const char* const kToonFragmentSource =
    QV_MODEL_FRAGMENT("uniform sampler1D toonTexture;\n", "texture1D(toonTexture, light)");
#undef QV_MODEL_FRAGMENT

const char* const kShadowVertexSource = R"(#version 120
uniform mat4 projectionMatrix;
uniform mat4 viewMatrix;
uniform mat4 modelMatrix;
attribute vec4 inPosition;
attribute vec2 inTexCoord;
varying vec2 outTexCoord;
void main()
{
    gl_Position = projectionMatrix * viewMatrix * modelMatrix * inPosition;
    outTexCoord = inTexCoord;
}
)";

// A round black spot that fades from the middle of the texture square to its edge. At distance
// 0.25 with a translucency of 0.2 the alpha is 1 - 0.5 - 0.2 = 0.3; towards the corners the value
// falls below 0 and is clamped.
const char* const kShadowFragmentSource = R"(#version 120
uniform float shadowTranslucency;
varying vec2 outTexCoord;
void main()
{
    float d = distance(outTexCoord, vec2(0.5, 0.5));
    gl_FragColor = vec4(0.0, 0.0, 0.0, clamp(1.0 - d / 0.5 - shadowTranslucency, 0.0, 1.0));
}
)";

namespace
{
// Indexed by TName, so the order has to follow that enum. Uniforms and attributes share the one
// table.
const char* const kNames[] = {"projectionMatrix", "viewMatrix",   "modelMatrix",        "lightPosition",
                              "lightAmbientColor", "lightDiffuseColor", "shadowTranslucency", "contourColor",
                              "inPosition",        "inNormal",     "inColor",            "inTexCoord",
                              "inBoneWeights",     "boneMatrices", "inBoneIndices",      "useTexture",
                              "texture",           "toonTexture"};

void LogInfoLog(unsigned object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The length counts the closing null, so 1 means an empty log.
    if (length <= 1)
        return;
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    if (program)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    QLOG_WARNING("%s", TextFromUtf8(text.data()));
}

bool Compile(unsigned shader, const char* source, const char* stage)
{
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0 && glIsShader(shader))
    {
        // Reached only with a status other than 0; a failed stage is logged with the driver's text
        // below.
        QLOG_MESSAGE("%s shader compiled (status: %i)", stage, status);
        return true;
    }
    QLOG_WARNING("%s shader not compiled (status: %i)", stage, status);
    LogInfoLog(shader, false);
    return false;
}
} // namespace

// Checks the number of names only; two names in the wrong order would still compile.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 18, "one name per cached location");

Shader::Shader(const char* vertexSource, const char* fragmentSource)
{
    for (int i = 0; i < eNameCount; ++i)
    {
        // -1 is what OpenGL gives for a name it does not know, so a separate flag tells "not asked
        // yet" from "not there".
        m_locations[i] = -1;
        m_looked[i] = false;
    }
    m_vertexShader = glCreateShader(GL_VERTEX_SHADER);
    m_fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    // Both stages are compiled even if the first fails, so that one run logs the errors of both. A
    // null source is compiled as an empty text.
    const bool vertex = Compile(m_vertexShader, vertexSource ? vertexSource : "", "Vertex");
    const bool fragment = Compile(m_fragmentShader, fragmentSource ? fragmentSource : "", "Fragment");
    m_program = glCreateProgram();
    glAttachShader(m_program, m_vertexShader);
    glAttachShader(m_program, m_fragmentShader);
    glLinkProgram(m_program);
    GLint status = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &status);
    if (status != 0 && glIsProgram(m_program))
    {
        QLOG_MESSAGE("Shader linked (status: %i)", status);
        // Linking alone is not enough: both stages must have compiled too before locations are
        // looked up.
        m_linked = vertex && fragment;
    }
    else
    {
        QLOG_WARNING("Shader not linked (status: %i)", status);
        LogInfoLog(m_program, true);
    }
}

Shader::~Shader()
{
    // The program goes first; with it gone the shaders are no longer attached, and deleting them
    // takes effect at once instead of being put off.
    if (m_program)
        glDeleteProgram(m_program);
    if (m_vertexShader)
        glDeleteShader(m_vertexShader);
    if (m_fragmentShader)
        glDeleteShader(m_fragmentShader);
}

void Shader::Bind()
{
    glUseProgram(m_program);
}

void Shader::Unbind()
{
    glUseProgram(0);
}

int Shader::GetAttribLocation(const char* name) const
{
    return glGetAttribLocation(m_program, name);
}

int Shader::GetUniformLocation(const char* name) const
{
    return glGetUniformLocation(m_program, name);
}

int Shader::Uniform(TName name)
{
    // A missing name is remembered as well, so it costs one query and not one each frame. Uniform
    // and Attribute share the slot of a name, and the first to ask fills it; a name must therefore
    // be asked for through the function of its own kind.
    if (!m_looked[name])
    {
        m_locations[name] = m_linked ? GetUniformLocation(kNames[name]) : -1;
        m_looked[name] = true;
        ++m_lookups;
    }
    return m_locations[name];
}

int Shader::Attribute(TName name)
{
    if (!m_looked[name])
    {
        // Without a good program the answer is -1 and OpenGL is not asked; callers have to expect
        // -1 also for an attribute that the shader does not use.
        m_locations[name] = m_linked ? GetAttribLocation(kNames[name]) : -1;
        m_looked[name] = true;
        ++m_lookups;
    }
    return m_locations[name];
}

} // namespace modellib
