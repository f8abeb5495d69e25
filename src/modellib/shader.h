// The programs the models draw with.
//
// Three GLSL 1.20 programs: a lit and a toon program sharing one skinning
// vertex stage (up to 60 bone matrices, four weighted bones a vertex; the
// fourth weight is always 1 minus the other three), and a shadow program for
// the blob shadow under the model. A Shader compiles and links one program,
// logs the outcome (and GL's info log when a stage or the link fails), and
// caches every attribute and uniform location on first use.
#pragma once

namespace modellib
{

// The sources of the three programs.
extern const char* const kSkinningVertexSource;
extern const char* const kLitFragmentSource;
extern const char* const kToonFragmentSource;
extern const char* const kShadowVertexSource;
extern const char* const kShadowFragmentSource;

class Shader
{
public:
    // Compiles both stages and links them; failures are logged and the
    // object stays usable (binding an unlinked program raises a GL error).
    Shader(const char* vertexSource, const char* fragmentSource);
    // Deletes the program, then both stages.
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    void Bind();
    void Unbind();
    bool IsLinked() const { return m_linked; }
    unsigned GetProgram() const { return m_program; }
    unsigned GetVertexShader() const { return m_vertexShader; }
    unsigned GetFragmentShader() const { return m_fragmentShader; }

    int GetProjectionMatrixLocation() { return Uniform(eProjectionMatrix); }
    int GetViewMatrixLocation() { return Uniform(eViewMatrix); }
    int GetModelMatrixLocation() { return Uniform(eModelMatrix); }
    int GetLightPositionLocation() { return Uniform(eLightPosition); }
    int GetLightAmbientColorLocation() { return Uniform(eLightAmbientColor); }
    int GetLightDiffuseColorLocation() { return Uniform(eLightDiffuseColor); }
    int GetShadowTranslucencyLocation() { return Uniform(eShadowTranslucency); }
    int GetContourColorLocation() { return Uniform(eContourColor); }
    int GetVertexLocation() { return Attribute(eVertex); }
    int GetNormalLocation() { return Attribute(eNormal); }
    int GetColorLocation() { return Attribute(eColor); }
    int GetTexCoordLocation() { return Attribute(eTexCoord); }
    int GetBoneWeightsLocation() { return Attribute(eBoneWeights); }
    int GetBoneMatricesLocation() { return Uniform(eBoneMatrices); }
    int GetBoneIndicesLocation() { return Attribute(eBoneIndices); }
    int GetUseTextureLocation() { return Uniform(eUseTexture); }
    int GetTextureLocation() { return Uniform(eTexture); }
    int GetToonTextureLocation() { return Uniform(eToonTexture); }

    // Uncached lookups.
    int GetAttribLocation(const char* name) const;
    int GetUniformLocation(const char* name) const;

    // How many lookups went to GL (the cache's tests).
    int GetLookupCount() const { return m_lookups; }

private:
    enum TName
    {
        eProjectionMatrix,
        eViewMatrix,
        eModelMatrix,
        eLightPosition,
        eLightAmbientColor,
        eLightDiffuseColor,
        eShadowTranslucency,
        eContourColor,
        eVertex,
        eNormal,
        eColor,
        eTexCoord,
        eBoneWeights,
        eBoneMatrices,
        eBoneIndices,
        eUseTexture,
        eTexture,
        eToonTexture,
        eNameCount
    };
    int Uniform(TName name);
    int Attribute(TName name);

    unsigned m_vertexShader = 0;
    unsigned m_fragmentShader = 0;
    unsigned m_program = 0;
    bool m_linked = false;
    int m_locations[eNameCount];
    bool m_looked[eNameCount];
    int m_lookups = 0;
};

} // namespace modellib
