// Models drawn into their render texture in a real GL context, read back
// pixel by pixel: silhouettes, light, toon, contour, shadow, skinning, meshes
// left out, textures and two models side by side; loading of hostile scenes
// and clean-up after a failed load.
#include "modelGlTest.h"

#include "../sceneBuilder.h"

#include "modellib/animator.h"
#include "modellib/camera.h"
#include "modellib/tools.h"

#include "pictureWriters.h"

#include "baselib/log.h"
#include "graphicslib/picture.h"
#include "qstables/fieldNumbers.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace modeltest;
using namespace scenes;
using modellib::Model;
using namespace picturedata;

namespace
{
// These tests drive a Model directly, without the container: build a scene, Load it, Update, Draw,
// then Read the render texture and look at single pixels or at the bounds.
class GlModelDraw : public ModelGlTest
{
};

// Flat colours: ambient white, no diffuse light, no shadow, no contour, so
// a pixel is its vertex or texture colour.
void Flat(TQuorvellanObject& outfit)
{
    // White ambient light leaves the surface colour unchanged. The shadow has to be switched off
    // explicitly, since a new outfit comes with one.
    outfit.SetValue(Fld::OutfitAmbientLightColor, 0xFFFFFF, eSendEventNever);
    outfit.SetValue(Fld::OutfitLightColor, 0, eSendEventNever);
    outfit.SetValue(Fld::OutfitModelShowOutline, false, eSendEventNever);
    outfit.SetValue(Fld::OutfitModelShadow, 0, eSendEventNever);
}

void Colour(aiMesh* mesh, aiColor4D colour)
{
    // One entry for each vertex. The mesh owns the array from here on, and an array already in the
    // slot is not freed, so this is meant for a mesh without colours.
    mesh->mColors[0] = Array(std::vector<aiColor4D>(mesh->mNumVertices, colour));
}

// `size` is half the width and half the height, and (cx, cy) is the middle of the bounding box.
// Triangle(0, 0.3f, 0.3f) reaches from -0.3 to 0.3 in x and from 0 to 0.6 in y. The corners run
// counter-clockwise seen from +z.
aiMesh* Triangle(float cx = 0, float cy = 0, float size = 0.5f)
{
    return Mesh({aiVector3D(cx - size, cy - size, 0), aiVector3D(cx + size, cy - size, 0), aiVector3D(cx, cy + size, 0)},
                {{0, 1, 2}});
}

// Two triangles over the diagonal from corner 0 to corner 2, both counter-clockwise seen from +z,
// so that they face the same way.
aiMesh* Quad(float cx = 0, float cy = 0, float size = 0.5f)
{
    return Mesh({aiVector3D(cx - size, cy - size, 0), aiVector3D(cx + size, cy - size, 0),
                 aiVector3D(cx + size, cy + size, 0), aiVector3D(cx - size, cy + size, 0)},
                {{0, 1, 2}, {0, 2, 3}});
}

aiMesh* Cube()
{
    std::vector<aiVector3D> corners;
    // Corners 0 to 3 go round the square at z = -0.5, starting at (-, -) and passing (+, -), (+,
    // +) and (-, +). Corners 4 to 7 repeat this at z = 0.5, so corner i + 4 lies straight in front
    // of corner i.
    for (int i = 0; i < 8; ++i)
    {
        const float x = (i == 1 || i == 2 || i == 5 || i == 6) ? 0.5f : -0.5f;
        const float y = (i == 2 || i == 3 || i == 6 || i == 7) ? 0.5f : -0.5f;
        const float z = i >= 4 ? 0.5f : -0.5f;
        corners.emplace_back(x, y, z);
    }
    // Two triangles per side, wound counter-clockwise seen from outside. {4, 5, 6} faces +z, while
    // {0, 3, 2} runs the other way round to face -z. A triangle turned over here would make its
    // side count as a back face.
    aiMesh* mesh = Mesh(corners, {{4, 5, 6}, {4, 6, 7}, {0, 3, 2}, {0, 2, 1}, {1, 2, 6}, {1, 6, 5},
                                  {0, 4, 7}, {0, 7, 3}, {3, 7, 6}, {3, 6, 2}, {0, 1, 5}, {0, 5, 4}});
    // Three sides share each corner, so its normal points away from the cube's centre instead of
    // along one side; (0.5, 0.5, 0.5) gives about 0.577 in each component.
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
        mesh->mNormals[v] = aiVector3D(corners[v]).Normalize();
    return mesh;
}

// Where a point of the model lands in the render texture (GL rows).
wxPoint Projected(const Model& model, const glm::vec3& point)
{
    // After the division by w, x and y run from -1 to 1 and are mapped to 0 to 1024: 0 lands on
    // pixel 512. The value 1 would give 1024, one past the last pixel, so the point must be inside
    // the view. Rows are not flipped, to match Target.
    const glm::vec4 c = model.GetCamera().GetProjectionMatrix() * model.GetCamera().GetViewMatrix() *
                        model.GetModelMatrix() * glm::vec4(point, 1.0f);
    return wxPoint(static_cast<int>((c.x / c.w + 1) * 0.5f * 1024), static_cast<int>((c.y / c.w + 1) * 0.5f * 1024));
}

void ExpectColour(const Target& target, wxPoint at, int r, int g, int b, const char* what, int tolerance = 1)
{
    const unsigned char* p = target.At(at.x, at.y);
    EXPECT_NEAR(p[0], r, tolerance) << what;
    EXPECT_NEAR(p[1], g, tolerance) << what;
    EXPECT_NEAR(p[2], b, tolerance) << what;
    // Alpha has no tolerance: the sample must lie fully inside the shape, not on an edge softened
    // by multisampling.
    EXPECT_EQ(p[3], 255) << what;
}

// Whether a GL name the model reported still names a live object of its kind.
bool IsLive(const std::pair<char, unsigned>& name)
{
    // The letter tells the kind of object and so the query to ask, as a bare number says nothing
    // about its kind. Any letter not listed is taken for a framebuffer.
    switch (name.first)
    {
    case 'p':
        return glIsProgram(name.second);
    case 's':
        return glIsShader(name.second);
    case 't':
        return glIsTexture(name.second);
    case 'r':
        return glIsRenderbufferEXT(name.second);
    default:
        return glIsFramebufferEXT(name.second);
    }
}

bool NoGlError()
{
    bool clean = true;
    // Reads until the queue is empty, because GL can hold more than one error. One check thus
    // leaves nothing over for the next, and the function also serves to just discard errors.
    while (glGetError() != GL_NO_ERROR)
        clean = false;
    return clean;
}
} // namespace

TEST_F(GlModelDraw, TriangleSilhouetteWithClearCornersAndFourSamples)
{
    TQuorvellanObject outfit = Outfit();
    Flat(outfit);
    auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {Triangle(0, 0.3f, 0.3f)});
    auto model = Load(scene.get(), outfit);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetSamples(), 4) << "five asked, Mesa's maximum here is 4";
    model->Update(-90);
    model->Draw(0, 25);
    EXPECT_TRUE(NoGlError());
    const Target target = Read(*model);
    // The clear must reach the whole texture with alpha 0, and the corners lie outside the shape.
    for (wxPoint corner : {wxPoint(0, 0), wxPoint(1023, 0), wxPoint(0, 1023), wxPoint(1023, 1023)})
        EXPECT_EQ(target.At(corner.x, corner.y)[3], 0) << corner.x << "," << corner.y;
    const std::array<int, 4> box = target.Bounds();
    // Bounds gives -1 in all four places for an empty picture; stopping here keeps the comparisons
    // below meaningful.
    ASSERT_GE(box[0], 0) << "nothing drawn";
    // The projected bounds of the model's vertices frame the silhouette.
    const std::array<float, 4>& rel = model->GetRelativeRect();
    // The relative rectangle holds fractions of the texture with the upper edge at index 1 and the
    // lower at index 3. The box read back counts rows from the bottom, so its entry 1 belongs to
    // rel[3] and its entry 3 to rel[1].
    EXPECT_NEAR(box[0], rel[0] * 1024, 2);
    EXPECT_NEAR(box[2], rel[2] * 1024, 2);
    EXPECT_NEAR(box[1], rel[3] * 1024, 2);
    EXPECT_NEAR(box[3], rel[1] * 1024, 2);
    ExpectColour(target, Projected(*model, glm::vec3(0, 0.3f, 0)), 128, 128, 128, "grey without a colour set");
}

// Plain lighting has to give the product n . l itself, toon shading a step chosen by the number of
// nuances.
TEST_F(GlModelDraw, QuadLitAndToonedAtAGrazingLight)
{
    struct Case
    {
        bool toon;
        int nuances;
        float factor;
    };
    // The same light value of 0.3 is kept as it is without toon, and becomes 1/2 with three
    // nuances, 2/3 with four and full light with one.
    const Case cases[] = {{false, 3, 0.3f}, {true, 3, 0.5f}, {true, 4, 2.0f / 3}, {true, 1, 1.0f}};
    for (const Case& c : cases)
    {
        TQuorvellanObject outfit = Outfit();
        Flat(outfit);
        // Replaces the white ambient light set by Flat, which would hide the effect of the light
        // under test.
        outfit.SetValue(Fld::OutfitAmbientLightColor, 0, eSendEventNever);
        // The bytes are 200, 100 and 50, three different values, so swapped channels would be
        // noticed.
        outfit.SetValue(Fld::OutfitLightColor, 0xC86432, eSendEventNever);
        // n . l = 0.3 for the quad facing the camera.
        outfit.SetValue(Fld::OutfitLightPosX, static_cast<float>(std::sqrt(1 - 0.09)), eSendEventNever);
        // With x = sqrt(0.91), about 0.954, and z = 0.3 the light vector has length 1, so
        // normalising it leaves the 0.3 unchanged.
        outfit.SetValue(Fld::OutfitLightPosY, 0.0f, eSendEventNever);
        outfit.SetValue(Fld::OutfitLightPosZ, 0.3f, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelUseToonShading, c.toon, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelToonNuances, c.nuances, eSendEventNever);
        aiMesh* quad = Quad();
        Colour(quad, aiColor4D(1, 1, 1, 1));
        auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {quad});
        auto model = Load(scene.get(), outfit);
        ASSERT_TRUE(model);
        model->Update(-90);
        model->Draw(0, 25);
        const Target target = Read(*model);
        // Half is added before the cast to round. Plain light expects 60, 30, 15; four nuances
        // expect 133, 67, 33.
        ExpectColour(target, Projected(*model, glm::vec3(0.1f, 0.1f, 0)), static_cast<int>(200 * c.factor + 0.5f),
                     static_cast<int>(100 * c.factor + 0.5f), static_cast<int>(50 * c.factor + 0.5f),
                     c.toon ? "toon" : "lit");
    }
}

TEST_F(GlModelDraw, CubeContourRingInItsColour)
{
    // Width 0 must draw no contour although the outline is switched on; 100 gives a ring wide
    // enough to sample.
    for (int width : {0, 100})
    {
        TQuorvellanObject outfit = Outfit();
        Flat(outfit);
        // 0x40 is 64, so the white cube comes out dark grey and is easy to tell from the pure
        // green contour.
        outfit.SetValue(Fld::OutfitAmbientLightColor, 0x404040, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelShowOutline, true, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelOutlineColor, 0x00FF00, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelOutlineWidth, width, eSendEventNever);
        outfit.SetValue(Fld::OutfitCameraAngle, 20, eSendEventNever);
        aiMesh* cube = Cube();
        Colour(cube, aiColor4D(1, 1, 1, 1));
        auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {cube});
        auto model = Load(scene.get(), outfit);
        ASSERT_TRUE(model);
        model->Update(-90);
        model->Draw(0, 25);
        EXPECT_TRUE(NoGlError());
        const Target target = Read(*model);
        const wxPoint centre = Projected(*model, glm::vec3(0, 0, 0));
        ExpectColour(target, centre, 64, 64, 64, "the cube's face");
        // The first and last covered pixel in the row through the cube's centre. With the contour
        // on, they belong to the ring and not to the cube.
        int left = -1, right = -1;
        for (int x = 0; x < 1024; ++x)
            if (target.Covered(x, centre.y))
            {
                if (left < 0)
                    left = x;
                right = x;
            }
        ASSERT_GE(left, 0);
        int green = 0;
        // Looks at whole pixels of four bytes. Green must be high, red low and alpha full; the red
        // limit of 40 keeps out the faces, whose red is 64.
        for (size_t i = 0; i < target.rgba.size(); i += 4)
            green += target.rgba[i + 1] > 200 && target.rgba[i] < 40 && target.rgba[i + 3] == 255;
        if (width == 0)
        {
            EXPECT_EQ(green, 0) << "no contour at width 0";
            continue;
        }
        // A ring of about half the line width outside the faces, on both
        // sides.
        for (int x : {left + 2, right - 2})
        {
            const unsigned char* p = target.At(x, centre.y);
            EXPECT_GT(p[1], 200) << x;
            EXPECT_LT(p[0], 40) << x;
        }
        EXPECT_GT(green, 1000);
        // The contour may only frame the cube; the middle between its two outer edges still has to
        // show a face.
        ExpectColour(target, wxPoint((left + right) / 2, centre.y), 64, 64, 64, "inside the ring");
    }
}

TEST_F(GlModelDraw, ShadowUnderATiltedCamera)
{
    struct Case
    {
        bool show;
        int translucency;
        int alpha;
    };
    // Translucency is given in percent: 0 means an opaque shadow with alpha 255, 50 leaves about
    // 128, and a hidden shadow leaves the texture clear.
    const Case cases[] = {{true, 0, 255}, {true, 50, 128}, {false, 0, 0}};
    for (const Case& c : cases)
    {
        TQuorvellanObject outfit = Outfit();
        Flat(outfit);
        // The shadow lies flat on the ground, so the camera has to look down at it for the shadow
        // to cover pixels.
        outfit.SetValue(Fld::OutfitCameraAngle, 45, eSendEventNever);
        // A thin triangle beside the origin: x 0.6..0.8, z -0.8..0.8.
        aiMesh* mesh = Mesh({aiVector3D(0.6f, 0, -0.8f), aiVector3D(0.8f, 0, 0.8f), aiVector3D(0.7f, 0.1f, 0)},
                            {{0, 1, 2}});
        auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {mesh});
        auto model = Load(scene.get(), outfit);
        ASSERT_TRUE(model);
        model->Update(-90);
        // Set on the model itself, since Flat has already turned the shadow off in the outfit.
        model->SetShowShadow(c.show);
        model->SetShadowTranslucency(c.translucency / 100.0f);
        // Source pixels replace the target unblended, so the alpha read back is the shadow's own.
        // Ordinary alpha blending over a clear texture would multiply it by itself: 0.5 would be
        // stored as 0.25, or 64 instead of 128.
        glBlendFunc(GL_ONE, GL_ZERO);
        model->Draw(0, 25);
        const Target target = Read(*model);
        const wxPoint centre = model->GetAnimationCenter();
        const unsigned char* p = target.At(centre.x, centre.y);
        EXPECT_NEAR(p[3], c.alpha, 2) << c.translucency;
        // The shadow is pure black and differs in alpha alone.
        EXPECT_EQ(p[0] + p[1] + p[2], 0);
        // Towards the quad's edge the shadow fades.
        const wxPoint edge = Projected(*model, glm::vec3(0.45f, 0, 0));
        // Less than about half the centre's alpha: below 128 for an opaque shadow and below 65 for
        // a half translucent one. Without a shadow the value must be 0.
        EXPECT_LT(target.At(edge.x, edge.y)[3], c.show ? c.alpha / 2 + 1 : 1);
    }
    // The blend function belongs to the context and not to the model, so ordinary alpha blending
    // is set again for what is drawn next.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(GlModelDraw, SkinnedMeshFollowsItsBone)
{
    TQuorvellanObject outfit = Outfit();
    Flat(outfit);
    aiMesh* mesh = Triangle(0, 0, 0.3f);
    SetBones(mesh, {Bone("bone", {aiVertexWeight(0, 1), aiVertexWeight(1, 1), aiVertexWeight(2, 1)})});
    aiNode* root = Node("root", aiMatrix4x4(), {0}, {Node("bone")});
    // The bone moves from 0 to 0.4 in x over 10 ticks, so the pose halfway depends on
    // interpolation between the two keys.
    auto scene = Scene(root, {mesh}, 1,
                       {Animation("slide", 10, 10,
                                  {Channel("bone", {aiVectorKey(0, aiVector3D(0, 0, 0)),
                                                    aiVectorKey(10, aiVector3D(0.4f, 0, 0))})})});
    auto model = Load(scene.get(), outfit);
    ASSERT_TRUE(model);
    model->Update(-90);
    model->Draw(0, 10);
    const std::array<int, 4> rest = Read(*model).Bounds();
    model->Draw(500, 10); // tick 5: the bone 0.2 to the right
    const std::array<int, 4> moved = Read(*model).Bounds();
    // The expected shift in pixels is taken from the camera itself, as the distance between the
    // projections of x = 0 and x = 0.2.
    const int shift = Projected(*model, glm::vec3(0.2f, 0, 0)).x - Projected(*model, glm::vec3(0, 0, 0)).x;
    // A shift of a few pixels would pass within the tolerance of 2 even if the mesh stood still.
    ASSERT_GT(shift, 20);
    // Both sides move by the same amount, so the triangle was shifted and not stretched; the lower
    // edge must stay where it was.
    EXPECT_NEAR(moved[0] - rest[0], shift, 2);
    EXPECT_NEAR(moved[2] - rest[2], shift, 2);
    EXPECT_NEAR(moved[1], rest[1], 1);
}

// Leaving out the middle mesh must not shift the numbering: the node still refers to meshes 0, 1
// and 2, and the third has to appear in its own place and colour.
TEST_F(GlModelDraw, MeshesOneAndThreeWithoutTwo)
{
    TQuorvellanObject outfit = Outfit();
    Flat(outfit);
    aiMesh* first = Triangle(-0.6f, 0, 0.2f);
    aiMesh* second = Triangle(0, 0, 0.2f);
    aiMesh* third = Triangle(0.6f, 0, 0.2f);
    Colour(first, aiColor4D(1, 0, 0, 1));
    Colour(second, aiColor4D(0, 1, 0, 1));
    Colour(third, aiColor4D(0, 0, 1, 1));
    // The array is freed as aiMesh's destructor would do it, and the pointer is nulled so that the
    // destructor does not free it again.
    delete[] second->mNormals;
    second->mNormals = nullptr;
    auto scene = Scene(Node("root", aiMatrix4x4(), {0, 1, 2}), {first, second, third});
    TLogCapture log;
    auto model = Load(scene.get(), outfit);
    ASSERT_TRUE(model);
    EXPECT_TRUE(log.Has(eLogWarning, "Mesh 1 of model \"models\\hero.x\" has no normals and is not loaded."));
    model->Update(-90);
    model->Draw(0, 25);
    const Target target = Read(*model);
    ExpectColour(target, Projected(*model, glm::vec3(-0.6f, -0.05f, 0)), 255, 0, 0, "first");
    // Alpha 0 at the place of the second triangle shows that neither it nor a neighbour was drawn
    // there.
    EXPECT_EQ(target.At(Projected(*model, glm::vec3(0, -0.05f, 0)).x, Projected(*model, glm::vec3(0, -0.05f, 0)).y)[3],
              0)
        << "second left out";
    ExpectColour(target, Projected(*model, glm::vec3(0.6f, -0.05f, 0)), 0, 0, 255, "third");
}

TEST_F(GlModelDraw, TwoModelsOfTwoScenesDrawTheirOwn)
{
    TQuorvellanObject outfitA = Outfit("a\\a.x");
    TQuorvellanObject outfitB = Outfit("b\\b.x");
    Flat(outfitA);
    Flat(outfitB);
    aiMesh* red = Triangle();
    Colour(red, aiColor4D(1, 0, 0, 1));
    aiMesh* blue = Quad();
    Colour(blue, aiColor4D(0, 0, 1, 1));
    auto sceneA = Scene(Node("root", aiMatrix4x4(), {0}), {red});
    auto sceneB = Scene(Node("root", aiMatrix4x4(), {0}), {blue});
    auto a = Load(sceneA.get(), outfitA);
    auto b = Load(sceneB.get(), outfitB);
    ASSERT_TRUE(a && b);
    // In the second round each model draws after the other has left its buffers, programs and
    // textures bound, so a binding taken for granted would bring out the wrong picture.
    for (int round = 0; round < 2; ++round)
    {
        a->Update(-90);
        a->Draw(0, 25);
        b->Update(-90);
        b->Draw(0, 25);
        const Target ta = Read(*a);
        const Target tb = Read(*b);
        ExpectColour(ta, Projected(*a, glm::vec3(0, 0, 0)), 255, 0, 0, "model a");
        ExpectColour(tb, Projected(*b, glm::vec3(0, 0, 0)), 0, 0, 255, "model b");
        // The triangle has half the area of the quad with the same box.
        EXPECT_LT(ta.CoveredCount(), tb.CoveredCount()) << "a triangle covers less than the quad";
    }
}

TEST_F(GlModelDraw, OneColourRgbAndRgbaTexturesExact)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/modeltexXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string rgbPath = std::string(folder) + "/rgb.png";
    const std::string rgbaPath = std::string(folder) + "/rgba.png";
    PngImage rgb;
    // Three RGB pixels make rows of 9 bytes. With GL's default unpack alignment of 4 each row
    // would be read as 12 bytes, which skews the second row, so the loader has to change the
    // alignment for this picture.
    rgb.width = 3;
    rgb.height = 2;
    rgb.colourType = 2;
    rgb.rows.assign(2, Bytes{0xC8, 0x64, 0x32, 0xC8, 0x64, 0x32, 0xC8, 0x64, 0x32});
    ASSERT_TRUE(WriteBytes(rgbPath, EncodePng(rgb)));
    ASSERT_TRUE(WriteBytes(rgbaPath, EncodePngRgba(2, 2, Bytes{0x11, 0x22, 0x33, 0xFF, 0x11, 0x22, 0x33, 0xFF,
                                                               0x11, 0x22, 0x33, 0xFF, 0x11, 0x22, 0x33, 0xFF})));
    TQuorvellanObject outfit = Outfit();
    Flat(outfit);
    aiMesh* left = Quad(-0.5f, 0, 0.3f);
    aiMesh* middle = Quad(0, 0, 0.1f);
    aiMesh* right = Quad(0.5f, 0, 0.3f);
    // The middle quad uses material 2 and the right one material 1, so textures chosen by mesh
    // number instead of material would end up on the wrong quad.
    left->mMaterialIndex = 0;
    middle->mMaterialIndex = 2;
    right->mMaterialIndex = 1;
    for (aiMesh* mesh : {left, middle, right})
    {
        // All corners point to the middle of the texture, so the whole quad has one colour and can
        // be sampled anywhere inside.
        mesh->mTextureCoords[0] = Array(std::vector<aiVector3D>(mesh->mNumVertices, aiVector3D(0.5f, 0.5f, 0)));
        mesh->mNumUVComponents[0] = 2;
        // Green occurs in neither picture, so it appears just where the vertex colours are used.
        Colour(mesh, aiColor4D(0, 1, 0, 1));
    }
    auto scene = Scene(Node("root", aiMatrix4x4(), {0, 1, 2}), {left, middle, right}, 3);
    auto model = Load(scene.get(), outfit);
    ASSERT_TRUE(model);
    TLogCapture log;
    // The position in the list is the material's index. The third file is not there, which must
    // cost that material its texture (-1) and nothing else.
    model->SetTexturePaths({TCharHolder(rgbPath.c_str()), TCharHolder(rgbaPath.c_str()),
                            TCharHolder((std::string(folder) + "/missing.png").c_str())});
    EXPECT_TRUE(log.Has(eLogWarning, "The texture file \"missing\" of model \"models\\hero.x\" was not found."));
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "unpack alignment restored";
    const int firstTexture = model->GetMaterialTexture(0);
    EXPECT_GT(firstTexture, 0);
    EXPECT_EQ(model->GetMaterialTexture(2), -1);
    model->Update(-90);
    model->Draw(0, 25);
    Target target = Read(*model);
    // Tolerance 0: a texture of one colour has to pass through filtering and white light without
    // changing a single step.
    ExpectColour(target, Projected(*model, glm::vec3(-0.5f, 0, 0)), 0xC8, 0x64, 0x32, "RGB, 3 pixels wide", 0);
    ExpectColour(target, Projected(*model, glm::vec3(0.5f, 0, 0)), 0x11, 0x22, 0x33, "RGBA", 0);
    ExpectColour(target, Projected(*model, glm::vec3(0, 0, 0)), 0, 255, 0, "missing texture: vertex colours", 0);

    // Loading again replaces (and deletes) the textures.
    model->SetTexturePaths({TCharHolder(rgbaPath.c_str())});
    // GL may give a deleted name out again, so the old name being live is acceptable if it is the
    // new texture's name; otherwise it must be gone.
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(firstTexture)) && model->GetMaterialTexture(0) != firstTexture);
    model->Draw(0, 25);
    target = Read(*model);
    ExpectColour(target, Projected(*model, glm::vec3(-0.5f, 0, 0)), 0x11, 0x22, 0x33, "replaced", 0);

    log.Clear();
    // Four paths meet three materials, a mismatch that must be reported.
    model->SetTexturePaths({TCharHolder(rgbPath.c_str()), TCharHolder(rgbPath.c_str()), TCharHolder(rgbPath.c_str()),
                            TCharHolder(rgbPath.c_str())});
    EXPECT_TRUE(log.Has(eLogWarning, "The number of textures in the QPF file and the model file"));
    // The pictures go first, since rmdir removes a folder only when it is empty.
    std::remove(rgbPath.c_str());
    std::remove(rgbaPath.c_str());
    rmdir(folder);
    EXPECT_TRUE(NoGlError());
}

namespace
{
// `loads` is the result expected of Init and `meshLoaded` whether mesh 0 is there afterwards; a
// model may load with its broken mesh left out. A null `warning` means that no warning at all may
// be logged.
struct Hostile
{
    const char* what;
    std::function<std::unique_ptr<aiScene>()> scene;
    bool loads;
    bool meshLoaded;
    const char* warning;
};

// The node's mesh list can be set separately from the scene's single mesh, which lets a case refer
// to a mesh that does not exist.
std::unique_ptr<aiScene> OneMesh(aiMesh* mesh, std::vector<unsigned> nodeMeshes = {0})
{
    return Scene(Node("root", aiMatrix4x4(), nodeMeshes), {mesh});
}
} // namespace

TEST_F(GlModelDraw, HostileScenesLoadWithoutTheMeshOrFail)
{
    const Hostile cases[] = {
        {"a face of two indices", [] { return OneMesh(Mesh({aiVector3D(0, 0, 0), aiVector3D(1, 0, 0), aiVector3D(0, 1, 0)}, {{0, 1}})); },
         true, false, "has faces that are not triangles of its vertices"},
        {"a face index out of range", [] { return OneMesh(Mesh({aiVector3D(0, 0, 0), aiVector3D(1, 0, 0), aiVector3D(0, 1, 0)}, {{0, 1, 7}})); },
         true, false, "has faces that are not triangles of its vertices"},
        {"no normals",
         [] {
             aiMesh* mesh = Triangle();
             delete[] mesh->mNormals;
             mesh->mNormals = nullptr;
             return OneMesh(mesh);
         },
         true, false, "has no normals and is not loaded."},
        {"no vertices",
         [] {
             // The vertex count stays at 3 without an array behind it, so testing the count alone
             // would not be enough. The case without faces works the same way.
             aiMesh* mesh = Triangle();
             delete[] mesh->mVertices;
             mesh->mVertices = nullptr;
             return OneMesh(mesh);
         },
         true, false, "has no vertices and is not loaded."},
        {"no face array",
         [] {
             aiMesh* mesh = Triangle();
             delete[] mesh->mFaces;
             mesh->mFaces = nullptr;
             return OneMesh(mesh);
         },
         true, false, "has no polygon faces and is not loaded."},
        {"a weight for a missing vertex",
         [] {
             // The mesh has vertices 0 to 2, so a weight for vertex 9 would be written past the
             // end. This refuses the whole model, not just the mesh.
             aiMesh* mesh = Triangle();
             SetBones(mesh, {Bone("b", {aiVertexWeight(9, 1)})});
             return OneMesh(mesh);
         },
         false, false, "Model \"models\\hero.x\" has invalid bone weights and is not loaded."},
        {"five weights on a vertex",
         [] {
             aiMesh* mesh = Triangle();
             std::vector<aiBone*> bones;
             // Five weights of 0.2 add up to 1, so it is their number on one vertex that is
             // refused and not their sum.
             for (int b = 0; b < 5; ++b)
                 bones.push_back(Bone(("b" + std::to_string(b)).c_str(), {aiVertexWeight(0, 0.2f)}));
             SetBones(mesh, bones);
             return OneMesh(mesh);
         },
         false, false, "has invalid bone weights and is not loaded."},
        {"61 bones",
         [] {
             aiMesh* mesh = Triangle();
             std::vector<aiBone*> bones;
             // Only the last bone, number 60, has a weight, so the one influence in the mesh comes
             // from beyond the limit. The mesh still loads and is drawn, with a warning.
             for (int b = 0; b < 61; ++b)
                 bones.push_back(Bone(("b" + std::to_string(b)).c_str(),
                                      b == 60 ? std::vector<aiVertexWeight>{aiVertexWeight(0, 0.5f)}
                                              : std::vector<aiVertexWeight>{}));
             SetBones(mesh, bones);
             return OneMesh(mesh);
         },
         true, true, "has more than 60 bones"},
        {"a material out of range",
         [] {
             aiMesh* mesh = Triangle();
             mesh->mMaterialIndex = 7;
             return OneMesh(mesh);
         },
         true, true, nullptr},
        {"a node mesh out of range", [] { return OneMesh(Triangle(), {0, 5}); }, true, true, nullptr},
        {"null scene arrays",
         [] {
             auto scene = OneMesh(Triangle(), {0});
             // The entries are freed by hand because they can no longer be reached once the array
             // pointer is null. The mesh count stays above zero and the animation count is set to
             // 2, so the loader meets counts without arrays.
             delete scene->mMeshes[0];
             delete[] scene->mMeshes;
             scene->mMeshes = nullptr;
             delete scene->mMaterials[0];
             delete[] scene->mMaterials;
             scene->mMaterials = nullptr;
             scene->mAnimations = nullptr;
             scene->mNumAnimations = 2;
             return scene;
         },
         true, false, nullptr},
        {"no scene", [] { return std::unique_ptr<aiScene>(); }, false, false,
         "Loading of model \"models\\hero.x\" failed."},
    };
    for (const Hostile& c : cases)
    {
        TQuorvellanObject outfit = Outfit();
        auto scene = c.scene();
        TLogCapture log;
        // Done by hand instead of through Load, which gives null after a failed Init; here the
        // failed model is still needed for its GL names.
        auto model = std::make_unique<Model>(outfit);
        modellib::SetCurrentScene(scene.get());
        EXPECT_EQ(model->Init(), c.loads) << c.what;
        if (c.warning)
            EXPECT_TRUE(log.Has(eLogWarning, c.warning)) << c.what;
        else
            EXPECT_EQ(log.Count(eLogWarning), 0) << c.what;

        if (c.loads)
        {
            EXPECT_EQ(model->GetMesh(0) != nullptr, c.meshLoaded) << c.what;
            // A model without a single mesh must still update and draw, and leave the texture
            // empty.
            model->Update(-90);
            model->Draw(0, 25);
            EXPECT_EQ(Read(*model).CoveredCount() > 0, c.meshLoaded) << c.what;
        }
        // The names are copied before the model is deleted, as there is nobody left to ask
        // afterwards. Each must then be dead, after a failed Init just as after a good one.
        const auto names = model->GetGlNames();
        model.reset();
        for (const auto& name : names)
            EXPECT_FALSE(IsLive(name)) << c.what << ": " << name.first << name.second;
        // The counts go back to 0 before the scene is destroyed, so that they agree again with the
        // null arrays.
        if (scene && std::string(c.what) == "null scene arrays")
            scene->mNumAnimations = 0;
        if (scene && std::string(c.what) == "null scene arrays")
            scene->mNumMeshes = 0;
    }
    EXPECT_TRUE(NoGlError());
}

namespace
{
int s_failAt = 0;
int s_calls = 0;
unsigned FailingSource()
{
    // Reports an error at the check numbered s_failAt and passes on the real state at all others,
    // so Init can be made to fail at a chosen step without any GL call going wrong.
    return ++s_calls == s_failAt ? GL_INVALID_OPERATION : glGetError();
}
} // namespace

TEST_F(GlModelDraw, AFailedInitLeavesNoGlNameValid)
{
    auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {Triangle()});
    int failures = 0;
    bool loaded = false;
    // Each round moves the failure one check further, until Init makes fewer checks than s_failAt
    // and succeeds. The limit of 100 ends the loop if that does not happen.
    for (s_failAt = 2; !loaded && s_failAt < 100; ++s_failAt)
    {
        // Checks are counted anew for each model; otherwise s_failAt would not mean the same step
        // in every round.
        s_calls = 0;
        TQuorvellanObject outfit = Outfit();
        modellib::SetErrorSource(&FailingSource);
        auto model = std::make_unique<Model>(outfit);
        modellib::SetCurrentScene(scene.get());
        loaded = model->Init();
        // The real source is back before the model is deleted, so the planted failure concerns
        // Init alone.
        modellib::SetErrorSource(nullptr);
        failures += !loaded;
        const auto names = model->GetGlNames();
        model.reset();
        for (const auto& name : names)
            EXPECT_FALSE(IsLive(name)) << "failing at check " << s_failAt << ": " << name.first << name.second;
    }
    // Proves that the rounds went past the last check of Init, so no later failure point was left
    // untried.
    EXPECT_TRUE(loaded);
    EXPECT_GE(failures, 5) << "entry points, three programs and the render target";
}

TEST_F(GlModelDraw, NoRenderTextureFailsSilently)
{
    // A render target without texture (a renderer that gives none).
    modellib::Model::SetRenderTargetProvider([] { return modellib::RenderTarget{new TPictureIO(), -1}; });
    // The scene is a good one, so the missing texture is the one reason for Init to fail.
    auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {Triangle()});
    TLogCapture log;
    TQuorvellanObject outfit = Outfit();
    auto model = std::make_unique<Model>(outfit);
    modellib::SetCurrentScene(scene.get());
    EXPECT_EQ(model->GetRenderTexture(), -1);
    EXPECT_FALSE(model->Init());
    EXPECT_EQ(log.Count(-1), 0);
}

namespace
{
int s_checks = 0;
// Passes the real error through and only counts the calls, so drawing goes on as usual.
unsigned CountingSource()
{
    ++s_checks;
    return glGetError();
}
} // namespace

TEST_F(GlModelDraw, ANodeOfSeveralPathsIsDrawnOnceAndACycleFailsTheModel)
{
    struct Case
    {
        const char* what;
        std::function<aiNode*()> root;
        bool loads;
        int draws; // meshes drawn in one frame
    };
    // In the chain of 16 nodes the last one is reached by 2^15 = 32768 paths. Exactly 16 draws
    // show that a node counts once however many paths lead to it; a node on its own path is a
    // cycle and refuses the model.
    const Case cases[] = {
        {"a node listed twice under the root",
         [] {
             aiNode* twice = Node("twice", aiMatrix4x4(), {0});
             aiNode* root = Node("root");
             Link(root, {twice, twice});
             return root;
         },
         true, 1},
        {"16 nodes, each listing the next twice", [] { return DoubledChain(16, true); }, true, 16},
        {"a node listing itself",
         [] {
             aiNode* root = Node("root", aiMatrix4x4(), {}, {Node("a", aiMatrix4x4(), {0})});
             Link(root->mChildren[0], {root->mChildren[0]});
             return root;
         },
         false, 0},
        {"a grandchild listing the root",
         [] {
             // A longer loop, from root over a and b back to root, which a check of direct
             // children alone would miss.
             aiNode* root = Node("root", aiMatrix4x4(), {0}, {Node("a", aiMatrix4x4(), {}, {Node("b")})});
             Link(root->mChildren[0]->mChildren[0], {root});
             return root;
         },
         false, 0},
    };
    for (const Case& c : cases)
    {
        TQuorvellanObject outfit = Outfit();
        Flat(outfit);
        TangledScene scene(Scene(c.root(), {Triangle()}));
        TLogCapture log;
        auto model = std::make_unique<Model>(outfit);
        modellib::SetCurrentScene(scene.get());
        ASSERT_EQ(model->Init(), c.loads) << c.what;
        // Compared in both directions: the warning has to appear for a cycle and must not appear
        // for nodes that are merely shared.
        EXPECT_EQ(log.Has(eLogWarning, "The node tree of model \"models\\hero.x\" leads back into itself; the model "
                                       "is not loaded."),
                  !c.loads)
            << c.what;
        if (!c.loads)
            continue;
        model->Update(-90);
        // Each mesh drawn checks the GL error queue once.
        s_checks = 0;
        // Installed around Draw alone, so that checks made by Init and Update do not enter the
        // count.
        modellib::SetErrorSource(&CountingSource);
        model->Draw(0, 25);
        modellib::SetErrorSource(nullptr);
        EXPECT_EQ(s_checks, c.draws) << c.what;
        EXPECT_GT(Read(*model).CoveredCount(), 0) << c.what;
    }
    EXPECT_TRUE(NoGlError());
}

TEST_F(GlModelDraw, TheBlobShadowFollowsTheOutfitsShadowKindAndVisibility)
{
    struct Case
    {
        int kind;
        int visibility;
        int alpha; // at the model's origin
    };
    // New outfits have kind 2 and visibility 80.
    const Case cases[] = {{-1, -1, 204}, {2, 30, 77}, {1, 100, 255}, {0, 80, 0}};
    for (const Case& c : cases)
    {
        TQuorvellanObject outfit = Outfit();
        // Flat is not used here, as it would set the shadow kind to 0 and hide the defaults.
        outfit.SetValue(Fld::OutfitCameraAngle, 45, eSendEventNever);
        if (c.kind >= 0)
        {
            outfit.SetValue(Fld::OutfitModelShadow, c.kind, eSendEventNever);
            outfit.SetValue(Fld::OutfitModelShadowVisibility, c.visibility, eSendEventNever);
        }
        // A thin triangle beside the origin, clear of the shadow's centre.
        aiMesh* mesh = Mesh({aiVector3D(0.6f, 0, -0.8f), aiVector3D(0.8f, 0, 0.8f), aiVector3D(0.7f, 0.1f, 0)},
                            {{0, 1, 2}});
        auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {mesh});
        TLogCapture log;
        auto model = Load(scene.get(), outfit);
        ASSERT_TRUE(model);
        model->Update(-90);
        // Replaces the target's pixels, so the shadow's alpha is read back as drawn and not
        // multiplied by itself.
        glBlendFunc(GL_ONE, GL_ZERO);
        model->Draw(0, 25);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const wxPoint centre = model->GetAnimationCenter();
        EXPECT_NEAR(Read(*model).At(centre.x, centre.y)[3], c.alpha, 2) << c.kind << ", " << c.visibility;
        EXPECT_EQ(log.Count(eLogWarning), 0);
    }
}

TEST_F(GlModelDraw, HostileScaleAndCameraKeepTheScreenPlacementInRange)
{
    struct Case
    {
        const char* what;
        int scale;
        int cameraHeight;
        int cameraAngle;
    };
    // Two thousand million still fits a 32-bit int, whose limit is 2147483647. As a percentage it
    // makes a scale factor of 20 million, far beyond what the view can hold.
    const Case cases[] = {
        {"a huge scale", 2000000000, 0, 0},
        {"a huge negative scale", -2000000000, 0, 0},
        {"a huge camera height", 100, 2000000000, 0},
        {"a huge scale from above", 2000000000, 0, 2000000000},
    };
    for (const Case& c : cases)
    {
        TQuorvellanObject outfit = Outfit();
        Flat(outfit);
        outfit.SetValue(Fld::OutfitModelScaleFactor, c.scale, eSendEventNever);
        outfit.SetValue(Fld::OutfitCameraHeight, c.cameraHeight, eSendEventNever);
        outfit.SetValue(Fld::OutfitCameraAngle, c.cameraAngle, eSendEventNever);
        auto scene = Scene(Node("root", aiMatrix4x4(), {0}), {Triangle(0, 0.5f, 0.5f)});
        auto model = Load(scene.get(), outfit);
        ASSERT_TRUE(model) << c.what;
        model->Update(-90);
        model->Draw(0, 25);
        const wxPoint centre = model->GetAnimationCenter();
        // Converting a float outside the range of int is undefined, so the position must be
        // limited before the cast. The bound 1 << 24 is 16777216, up to which a float holds every
        // whole number exactly.
        EXPECT_LE(std::abs(centre.x), 1 << 24) << c.what;
        EXPECT_LE(std::abs(centre.y), 1 << 24) << c.what;
        const wxRect shown(100, 50, 512, 512);
        // Whatever the projection gives, the narrowed rectangle must stay inside the one shown,
        // here up to column 611 and row 561.
        const wxRect narrowed = model->GetCurrentRect(shown);
        EXPECT_TRUE(narrowed.x >= shown.x && narrowed.GetRight() <= shown.GetRight()) << c.what;
        EXPECT_TRUE(narrowed.y >= shown.y && narrowed.GetBottom() <= shown.GetBottom()) << c.what;
        // The result is ignored on purpose: the queue is only emptied, so that errors of one case
        // do not reach the next.
        NoGlError();
    }
}
