// The GL-free parts of a model: toon ramp, placement, screen rectangle,
// colours, bone slots, and the parameters Update reads from the outfit.
#include "modellib/model.h"

#include "modellib/camera.h"

#include "sceneBuilder.h"

#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace modellib;

// The expected levels fit bands of 64 / nuances texels, in whole numbers, with band i worth i /
// (nuances - 1) and everything past the last band staying at 1. For 3 nuances the band is 21 wide,
// so texel 20 is still 0, 21 starts 0.5 and 42 starts 1. With 1 or fewer nuances, or with 65,
// where 64 / 65 is 0, there are no usable bands and the ramp is expected to be 1 throughout.
TEST(ModelMaths, ToonRampLevels)
{
    struct Case
    {
        int nuances;
        std::vector<std::pair<int, float>> texels; // texel, value
    };
    const Case cases[] = {
        {3, {{0, 0}, {20, 0}, {21, 0.5f}, {41, 0.5f}, {42, 1}, {127, 1}}},
        {4, {{0, 0}, {15, 0}, {16, 1 / 3.0f}, {32, 2 / 3.0f}, {48, 1}, {63, 1}, {64, 1}, {127, 1}}},
        {1, {{0, 1}, {63, 1}, {127, 1}}},
        {0, {{0, 1}, {64, 1}}},
        {-2, {{0, 1}}},
        {65, {{0, 1}, {127, 1}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> ramp = BuildToonRamp(c.nuances);
        // 128 texels of three equal floats. ASSERT rather than EXPECT, because the loop below
        // indexes up to texel 127 and would read past the end of a shorter ramp.
        ASSERT_EQ(ramp.size(), 128u * 3);
        for (const auto& texel : c.texels)
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(ramp[texel.first * 3 + k], texel.second) << c.nuances << " texel " << texel.first;
    }
}

TEST(ModelMaths, PlacementFromTheSceneBox)
{
    // Box (-1, 0, -2)..(1, 2, 2): extents (sqrt 2, 2, sqrt 8), diagonal
    // sqrt(14).
    const Placement p = ComputePlacement(glm::vec3(-1, 0, -2), glm::vec3(1, 2, 2), 2.0f, 0.0f);
    // The x and z extents are the box sizes divided by sqrt 2: 2 gives sqrt 2 and 4 gives sqrt 8.
    // The height stays as it is, and 2 + 4 + 8 = 14 goes under the root of the diagonal.
    EXPECT_FLOAT_EQ(p.extents.x, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(p.extents.y, 2);
    EXPECT_FLOAT_EQ(p.diagonal, std::sqrt(14.0f));
    // The model is scaled by the requested scale over the diagonal, so its size in the scene does
    // not depend on the units of the file.
    const float k = 2.0f / std::sqrt(14.0f);
    // y mirrored, lifted by half the height times the scale first.
    const glm::vec4 feet = p.modelMatrix * glm::vec4(0, 2, 0, 1);
    // The lift is 0.5 * height 2 * scale 2 = 2, so the point at y = 2 lands exactly on 0.
    EXPECT_NEAR(feet.y, -k * (2 - 0.5f * 2 * 2), 1e-6);
    const glm::vec4 side = p.modelMatrix * glm::vec4(1, 0, 0, 1);
    EXPECT_NEAR(side.x, k, 1e-6);
    EXPECT_NEAR(p.shadowHalf, std::sqrt(2.0) / 4, 1e-6) << "min(ez, ex) / (2 scale)";

    // The angle is in degrees and turns about y: at 90 a point on +x moves to -z, with its length
    // still scaled by k.
    const Placement turned = ComputePlacement(glm::vec3(-1, 0, -2), glm::vec3(1, 2, 2), 2.0f, 90.0f);
    const glm::vec4 x = turned.modelMatrix * glm::vec4(1, 2, 0, 1);
    EXPECT_NEAR(x.x, 0, 1e-6);
    EXPECT_NEAR(x.z, -k, 1e-6);

    // A box without size would otherwise give a diagonal of 0 and a division by it in the scale;
    // the finite matrix element checks that this does not happen.
    const Placement flat = ComputePlacement(glm::vec3(0), glm::vec3(0), 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(flat.diagonal, 1) << "extent 0 counts as 1";
    EXPECT_TRUE(std::isfinite(flat.modelMatrix[0][0]));
    EXPECT_EQ(ComputePlacement(glm::vec3(-1), glm::vec3(1), 0.0f, 0.0f).shadowHalf, 0) << "scale 0: no shadow";
}

// The narrowed rectangle carries a margin: 50 pixels more in width, 25 of them on the left, and 75
// more in height, 50 of them at the top. In the first case y = 100 + 100 - 50 = 150 and h = 200 +
// 75 = 275. An axis whose size with margin exceeds the given one keeps its given position and
// size, as 400 + 50 > 400 does in the second case. In the last case 1600 + 50 would fit into 2000
// but is over 1024, so both axes fall back.
TEST(ModelMaths, CurrentRectNarrowsEachAxisOrFallsBack)
{
    // An MVP that puts the origin at the centre of the target.
    const glm::mat4 centre(1.0f);
    struct Case
    {
        std::array<float, 4> relative; // min x, max y, max x, min y
        wxRect given;
        wxRect expected;
    };
    const Case cases[] = {
        // ox 0.5, dx 0.5: x = 100 + trunc(0.5 * 0.5 * 400) - 25 = 175, w = 200 + 50.
        {{0.25f, 0.75f, 0.75f, 0.25f}, wxRect(100, 100, 400, 400), wxRect(175, 150, 250, 275)},
        // Wider than the rectangle allows: x falls back, y still narrows.
        {{0.0f, 0.75f, 1.0f, 0.25f}, wxRect(100, 100, 400, 400), wxRect(100, 150, 400, 275)},
        // Taller than allowed: y falls back alone.
        {{0.25f, 1.0f, 0.75f, 0.0f}, wxRect(0, 0, 400, 400), wxRect(75, 0, 250, 400)},
        // More than 1024 wide narrowed: the whole rectangle.
        {{0.1f, 0.9f, 0.9f, 0.1f}, wxRect(0, 0, 2000, 2000), wxRect(0, 0, 2000, 2000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NarrowRect(centre, c.relative, c.given), c.expected) << c.expected.x << "," << c.expected.y;
    // An origin behind the eye: the rectangle as given.
    glm::mat4 behind(1.0f);
    // glm indexes by column, so this sets the w of the transformed origin to -1.
    behind[3][3] = -1;
    EXPECT_EQ(NarrowRect(behind, {0.25f, 0.75f, 0.75f, 0.25f}, wxRect(1, 2, 3, 4)), wxRect(1, 2, 3, 4));
}

TEST(ModelMaths, BoneWeightsFillTheSlotsInArrivalOrder)
{
    aiMesh* source = scenes::Mesh({aiVector3D(0, 0, 0), aiVector3D(1, 0, 0), aiVector3D(0, 1, 0)}, {{0, 1, 2}});
    // Vertex 2 is weighted by both bones and vertex 1 by neither. Bone "a" comes first, so its
    // weight takes slot 0 of vertex 2 and that of "b" takes slot 1.
    scenes::SetBones(source, {scenes::Bone("a", {aiVertexWeight(2, 0.25f), aiVertexWeight(0, 1)}),
                              scenes::Bone("b", {aiVertexWeight(2, 0.75f)})});
    // The test keeps ownership of the source and deletes it at the end, so BuildMesh may only read
    // from it.
    std::unique_ptr<aiMesh> owner(source);
    std::unique_ptr<Mesh> mesh;
    ASSERT_EQ(BuildMesh(source, 0, "m", mesh), eMeshLoaded);
    // Unused slots hold index 0, which is also the index of bone "a"; only their weight of 0 keeps
    // them from counting.
    EXPECT_EQ(mesh->boneIndices[2], (std::array<int, 4>{0, 1, 0, 0}));
    EXPECT_EQ(mesh->boneWeights[2], glm::vec4(0.25f, 0.75f, 0, 0));
    EXPECT_EQ(mesh->boneWeights[0], glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(mesh->boneWeights[1], glm::vec4(0, 0, 0, 0));
    // No colours are passed for the source mesh, and the vertex is expected to come out an opaque
    // mid grey.
    EXPECT_EQ(mesh->colours[1], glm::vec4(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(mesh->positions[1], glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(mesh->indices, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(mesh->boneCount, 2u);
}

TEST(ModelMaths, ParametersComeFromTheOutfit)
{
    TQuorvellanGame::ResetForTests();
    {
        // The inner scope destroys the model, outfit and game before the closing reset.
        TQuorvellanGame game;
        TQuorvellanObject outfit = game.CreateObject(eOutfits, TQuorvellanObject(), -1);
        outfit.SetValue(Fld::OutfitModelOutlineWidth, 15, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelOutlineColor, 0xFF8000, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelScaleFactor, 250, eSendEventNever);
        outfit.SetValue(Fld::OutfitCameraAngle, 30, eSendEventNever);
        // Captures from before the model is constructed, so the warning count at the end covers
        // the constructor as well as every Update.
        TLogCapture log;
        Model model(outfit);
        EXPECT_EQ(model.GetRenderTexture(), -1) << "no renderer: no render target";
        // The outline width is stored in tenths and the scale in percent: 15 gives 1.5 and 250
        // gives 2.5. The colour has red in its high byte, so 0xFF8000 gives red 1 and green 128 /
        // 255 = 0.50196.
        EXPECT_FLOAT_EQ(model.GetContourWidth(), 1.5f);
        EXPECT_NEAR(model.GetContourColor().g, 0.50196f, 1e-5);
        EXPECT_EQ(model.GetContourColor().r, 1);
        EXPECT_FLOAT_EQ(model.GetScale(), 2.5f);
        EXPECT_FLOAT_EQ(model.GetCamera().GetAngle(), 30);
        // The outfit sets neither the nuances nor the contour and toon switches, so these three
        // are the values of a fresh outfit.
        EXPECT_EQ(model.GetToonNuances(), 3);
        EXPECT_TRUE(model.GetContour());
        EXPECT_FALSE(model.GetToon());
        EXPECT_FALSE(model.Init()) << "no render texture";
        struct Case
        {
            int direction;
            float rotation;
        };
        // The rotation is the direction plus 90 degrees, and 270 is not wrapped to -90.
        for (const Case& c : {Case{-90, 0}, Case{0, 90}, Case{-1, 89}, Case{180, 270}})
        {
            model.Update(c.direction);
            EXPECT_FLOAT_EQ(model.GetRotation(), c.rotation) << c.direction;
        }
        // Changed after the model was built: Update has to read the outfit again rather than rely
        // on what the constructor saw.
        outfit.SetValue(Fld::OutfitModelToonNuances, 5, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelUseToonShading, true, eSendEventNever);
        outfit.SetValue(Fld::OutfitLightPosY, 4.0f, eSendEventNever);
        model.Update(0);
        EXPECT_EQ(model.GetToonNuances(), 5);
        EXPECT_TRUE(model.GetToon());
        // The light's y is mirrored, as the placement mirrors the model's y.
        EXPECT_FLOAT_EQ(model.GetLight().GetPosition().y, -4);
        EXPECT_EQ(log.Count(eLogWarning), 0) << "no field of the running schema is missing";
    }
    TQuorvellanGame::ResetForTests();
}

TEST(ModelMaths, TheShadowComesFromTheShadowFieldsOfTheRunningSchema)
{
    // Fields 750 and 751 from data version 160 on; 719 and 720 before.
    struct Case
    {
        int version;
        std::vector<std::pair<int, int>> fields; // field, value
        bool show;
        float translucency;
    };
    // The newer field stores visibility, so translucency is 1 - visibility / 100: 30 gives 0.7,
    // while -1 would give 1.01 and 250 would give -1.5 before clamping. The older field holds the
    // translucency itself, so 30 gives 0.3. Translucency is read even when the shadow is off, as
    // the cases with false show.
    const Case cases[] = {
        {kCurrentDataVersion, {}, true, 0.2f}, // a new outfit: kind 2, visibility 80
        {kCurrentDataVersion, {{Fld::OutfitModelShadow, 0}}, false, 0.2f},
        {kCurrentDataVersion, {{Fld::OutfitModelShadow, 1}, {Fld::OutfitModelShadowVisibility, 30}}, true, 0.7f},
        {kCurrentDataVersion, {{Fld::OutfitModelShadowVisibility, 100}}, true, 0.0f},
        // What the conversion of an older file gives for a translucency
        // outside 0..100, and a value past the range: kept in 0..1.
        {kCurrentDataVersion, {{Fld::OutfitModelShadowVisibility, -1}}, true, 1.0f},
        {kCurrentDataVersion, {{Fld::OutfitModelShadowVisibility, 250}}, true, 0.0f},
        {150, {{Fld::OutfitModelShowShadow, 1}, {Fld::OutfitModelShadowTranslucency, 30}}, true, 0.3f},
        {150, {{Fld::OutfitModelShowShadow, 0}, {Fld::OutfitModelShadowTranslucency, 60}}, false, 0.6f},
    };
    for (const Case& c : cases)
    {
        TQuorvellanGame::ResetForTests();
        {
            TQuorvellanGame game;
            // Has to come before CreateObject, so that the outfit is created under the schema
            // whose fields the case sets.
            if (c.version != kCurrentDataVersion)
                game.InitWithVersion(c.version);
            TQuorvellanObject outfit = game.CreateObject(eOutfits, TQuorvellanObject(), -1);
            // Two separate calls, because a conditional expression mixing bool and int would turn
            // the bool into an int, and the show field is set with a bool.
            for (const auto& field : c.fields)
                if (field.first == Fld::OutfitModelShowShadow)
                    outfit.SetValue(field.first, field.second != 0, eSendEventNever);
                else
                    outfit.SetValue(field.first, field.second, eSendEventNever);
            TLogCapture log;
            Model model(outfit);
            model.Update(-90);
            EXPECT_EQ(model.GetShowShadow(), c.show) << c.version << ", case " << (&c - cases);
            EXPECT_FLOAT_EQ(model.GetShadowTranslucency(), c.translucency) << c.version << ", case " << (&c - cases);
            EXPECT_EQ(log.Count(eLogWarning), 0) << c.version << ", case " << (&c - cases);
        }
    }
    TQuorvellanGame::ResetForTests();
}

TEST(ModelMaths, HostileProjectionsStayInRangeOnScreen)
{
    // An MVP whose w is tiny but positive throws the origin far out; one
    // that gives NaN; and relative rectangles far outside 0..1.
    glm::mat4 far(1.0f);
    far[3][0] = 1.0f;
    // The origin's w is positive, so this does not count as behind the eye, yet x / w is 1e30, far
    // beyond what an int can hold. Converting such a float, or a NaN, to int is undefined in C++,
    // so the range has to be limited before the conversion.
    far[3][3] = 1e-30f;
    glm::mat4 nan(1.0f);
    nan[3][0] = NAN;
    struct Case
    {
        const char* what;
        glm::mat4 mvp;
        std::array<float, 4> relative;
    };
    const Case cases[] = {
        {"origin far out", far, {0.25f, 0.75f, 0.75f, 0.25f}},
        {"origin at NaN", nan, {0.25f, 0.75f, 0.75f, 0.25f}},
        {"relative rect far out", glm::mat4(1.0f), {-1e30f, 1e30f, 1e30f, -1e30f}},
        {"relative rect reversed far out", glm::mat4(1.0f), {1e30f, -1e30f, -1e30f, 1e30f}},
        {"relative rect of NaN", glm::mat4(1.0f), {NAN, NAN, NAN, NAN}},
    };
    const wxRect given(100, 50, 512, 512);
    for (const Case& c : cases)
    {
        const wxRect narrowed = NarrowRect(c.mvp, c.relative, given);
        // GetRight is the last column inside, 611 here, so the + 1 admits a rectangle that starts
        // exactly at the right edge. These comparisons and the two below together keep the result
        // from reaching outside the given rectangle.
        EXPECT_TRUE(narrowed.x >= given.x && narrowed.x <= given.GetRight() + 1) << c.what;
        EXPECT_TRUE(narrowed.y >= given.y && narrowed.y <= given.GetBottom() + 1) << c.what;
        EXPECT_LE(narrowed.x + narrowed.width, given.x + given.width) << c.what;
        EXPECT_LE(narrowed.y + narrowed.height, given.y + given.height) << c.what;
    }
}
