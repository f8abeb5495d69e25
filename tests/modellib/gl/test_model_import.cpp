// Model files through the player's whole path in a real GL context: the
// figure written at test time as glTF text, read by the importer through the
// model container, drawn into the renderer's own render-target sprite and
// shown by the renderer; files that are no readable model leave the
// character without a model, and are not read again; a model the machine
// kept from being read (no process to read it, a read over its processor
// time) is read once more in the next load of what the game shows (once in
// a load, however many animations need it); a model whose
// read spans a stop of the whole process group is drawn.
#include "modelGlTest.h"

#include "../groupStop.h"

#include "modellib/modelAnimation.h"
#include "modellib/modelContainer.h"
#include "modellib/sceneImporter.h"
#include "modellib/sceneImporterInProcess.h"
#include "modellib/tools.h"

#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "graphicslib/picture.h"
#include "graphicslib/texture.h"
#include "qstables/fieldNumbers.h"

#include "skinnedModelWriter.h"

#include <cerrno>
#include <chrono>
#include <functional>

using namespace modeltest;
using modellib::AcquireModelAnimation;
using modellib::Model;
using modellib::ModelAnimation;
using modellib::ModelContainer;
using modellib::ReleaseModelAnimation;
using modellib::TChildLimits;

namespace
{
constexpr int kBackground = 0x404040;

class GlModelImport : public ModelGlTest
{
protected:
    void SetUp() override
    {
        ModelGlTest::SetUp();
        if (HasFatalFailure())
            return;
        // The player's path: the renderer's empty sprite and the importer.
        Model::SetRenderTargetProvider(nullptr);
        ModelContainer::SetSceneSource(modellib::ImportedScene);
    }
    void TearDown() override
    {
        ModelContainer::ResetForTests();
        ModelGlTest::TearDown();
    }

    // The figure with a red hips box, a green chest box and a blue head box,
    // in flat light, so that each box shows its own colour.
    TQuorvellanObject FigureOutfit(const std::string& name = "figure.gltf")
    {
        TSkinnedModelOptions options;
        const float colours[3][3] = {{0.9f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.1f}, {0.1f, 0.2f, 0.9f}};
        std::copy(&colours[0][0], &colours[0][0] + 9, &options.colours[0][0]);
        EXPECT_TRUE(WriteSkinnedModel(dir.Name(name), options));
        TQuorvellanObject outfit = Outfit(dir.Path(name).c_str());
        outfit.SetValue(Fld::OutfitAmbientLightColor, 0xFFFFFF, eSendEventNever);
        outfit.SetValue(Fld::OutfitLightColor, 0, eSendEventNever);
        outfit.SetValue(Fld::OutfitModelShowOutline, false, eSendEventNever);
        return outfit;
    }
    TQuorvellanObject Record(TQuorvellanObject& outfit)
    {
        TQuorvellanObject animation = m_game->CreateObject(eAnimations, outfit, Fld::OutfitRandomAnimations);
        animation.SetValue(Fld::AnimationModelAnimIndex, 0, eSendEventNever);
        animation.SetValue(Fld::AnimationModelAnimSpeed, 1000, eSendEventNever);
        return animation;
    }
    // One frame: the background, then the model's sprite in `place`.
    gltest::TImage Show(ModelAnimation& animation, const wxRect& place)
    {
        m_renderer->BeforeDrawScene();
        m_renderer->DrawBox(wxRect(0, 0, m_renderer->GetWidth(), m_renderer->GetHeight()), kBackground, 1);
        TPictureIO* picture = animation.GetRenderedSprite();
        m_renderer->Draw(picture->GetSpriteHandle(), wxRect(0, 0, 1024, 1024), place, 1, false, 0xFFFFFF, -1);
        m_renderer->AfterDrawScene();
        int width = 0, height = 0;
        const unsigned char* data = m_renderer->GetSnapshot(width, height);
        return data ? gltest::TImage::FromBottomUp(data, width, height) : gltest::TImage();
    }

    filetest::TempDir dir{"qvmodelgl"};
};

// Where the pixels of each box colour lie in a frame: for each of red, green
// and blue the covered rows and columns (x0, y0, x1, y1) and the count.
struct Boxes
{
    std::array<std::array<int, 4>, 3> bounds{};
    std::array<int, 3> counts{};
};

// Whether (x, y) lies in the rectangle grown by `margin` on every side.
bool Inside(const wxRect& rect, int x, int y, int margin)
{
    return x >= rect.x - margin && y >= rect.y - margin && x < rect.x + rect.width + margin &&
           y < rect.y + rect.height + margin;
}

Boxes Find(const gltest::TImage& image)
{
    Boxes boxes;
    for (auto& b : boxes.bounds)
        b = {INT_MAX, INT_MAX, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const int c = image.At(x, y);
            const int channel[3] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
            for (int k = 0; k < 3; ++k)
                if (channel[k] > 150 && channel[(k + 1) % 3] < 90 && channel[(k + 2) % 3] < 90)
                {
                    auto& b = boxes.bounds[static_cast<size_t>(k)];
                    b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
                    ++boxes.counts[static_cast<size_t>(k)];
                }
        }
    return boxes;
}

// Each box of the figure shows, with more than 200 pixels.
void ExpectFigureDrawn(const Boxes& boxes)
{
    for (size_t k = 0; k < 3; ++k)
        EXPECT_GT(boxes.counts[k], 200) << "box " << k;
}
} // namespace

TEST_F(GlModelImport, TheRenderersEmptySpriteHasATextureOfItsOwn)
{
    TPictureIO target;
    const int texture = target.CreateEmptySprite(1024, 1024, false);
    ASSERT_GT(texture, 0);
    ASSERT_EQ(target.GetSpriteHandle()->parts.size(), 1u);
    const int page = target.GetSpriteHandle()->parts[0]->pageIndex;
    EXPECT_EQ(m_renderer->GetTextureIndex(target.GetSpriteHandle()), texture);
    GLint width = 0, height = 0, bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 1024);

    // Its page takes no other sprite.
    gltest::TRgba small(16, 16);
    small.FillNoise(3);
    TSpriteHandle* other = Sprite(small);
    for (const TSpritePartHandle* part : other->parts)
        EXPECT_NE(part->pageIndex, page);
    target.Clear();
    EXPECT_EQ(TGraphicsInterface::GetTextures()[static_cast<size_t>(page)]->texture, nullptr)
        << "the page's texture goes with the sprite";
    EXPECT_EQ(glIsTexture(static_cast<GLuint>(texture)), GL_FALSE);
}

TEST_F(GlModelImport, TheFigureIsDrawnWhereItStandsAndItsAnimationMovesIt)
{
    TQuorvellanObject outfit = FigureOutfit();
    TLogCapture log;
    ModelAnimation* animation = AcquireModelAnimation(outfit, Record(outfit));
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(animation->GetModel(), nullptr);
    EXPECT_EQ(animation->GetAnimationName(), "Sway");
    EXPECT_EQ(animation->GetDurationInMs(), 1000);
    EXPECT_EQ(log.Count(eLogWarning) + log.Count(eLogError), 0);
    animation->Start();

    const wxRect place(40, 0, 240, 240);
    std::vector<Boxes> poses;
    for (long time : {0L, 500L})
    {
        animation->Update(-90);
        animation->Draw(time);
        const gltest::TImage frame = Show(*animation, place);
        ASSERT_GT(frame.width, 0);
        poses.push_back(Find(frame));
        const Boxes& boxes = poses.back();
        const wxRect drawn = animation->GetCurrentRect(place);
        for (size_t k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(testing::Message() << "time " << time << " box " << k);
            EXPECT_GT(boxes.counts[k], 200);
            // Inside the sprite's place and the model's drawn rectangle.
            const auto& b = boxes.bounds[k];
            EXPECT_TRUE(Inside(place, b[0], b[1], 0) && Inside(place, b[2], b[3], 0));
            EXPECT_TRUE(Inside(drawn, b[0], b[1], 2) && Inside(drawn, b[2], b[3], 2))
                << drawn.x << "," << drawn.y << " " << drawn.width << "x" << drawn.height;
        }
        // Upright: the head above the chest above the hips.
        EXPECT_LT(boxes.bounds[2][1], boxes.bounds[1][1]);
        EXPECT_LT(boxes.bounds[1][1], boxes.bounds[0][1]);
    }
    // Half-way the chest and head have turned: their pixels moved; the hips
    // stand where they stood (only their top edge may be covered by the
    // turned chest).
    EXPECT_NE(poses[0].bounds[2], poses[1].bounds[2]);
    EXPECT_NE(poses[0].bounds[1], poses[1].bounds[1]);
    for (size_t side : {0, 2, 3})
        EXPECT_EQ(poses[0].bounds[0][side], poses[1].bounds[0][side]) << side;
    ReleaseModelAnimation(animation);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlModelImport, AFileThatIsNoReadableModelLeavesTheCharacterWithoutAModel)
{
    TSkinnedModelOptions looped;
    looped.nodeCycle = true;
    const std::string figure = SkinnedModelGltf();
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"letter.gltf", "Dear reader, this is no model.\n"},
        {"truncated.gltf", figure.substr(0, figure.size() * 2 / 3)},
        {"cycle.gltf", SkinnedModelGltf(looped)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        filetest::WriteFile(dir.Path(c.name), filetest::Bytes(c.bytes.begin(), c.bytes.end()));
        TQuorvellanObject outfit = Outfit(dir.Path(c.name).c_str());
        TQuorvellanObject record = Record(outfit);
        TLogCapture log;
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(AcquireModelAnimation(outfit, record), nullptr);
        const wxString path = wxString::FromUTF8(dir.Path(c.name));
        EXPECT_EQ(log.Count(eLogWarning, "Model file \"" + path + "\" cannot be read"), 1) << "read once";
        EXPECT_TRUE(log.Has(eLogWarning, "Loading of model \"" + path + "\" failed."));
        ASSERT_NE(modellib::g_modelContainer, nullptr);
        EXPECT_EQ(modellib::g_modelContainer->GetModelCount(), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// The model is needed again by the next load of what the game shows (a
// scene change, a game load); within the load in which the machine kept it
// from being read, each further animation of it is refused without a read.
// The machine keeps it from being read when no process can be started to
// read it, and when the read goes over its processor time (here: a machine
// that gives it none at all; a slow or busy machine spends more on the same
// read).
TEST_F(GlModelImport, AModelTheMachineKeptFromBeingReadIsReadWhenNextNeeded)
{
    const struct
    {
        const char* what;
        std::function<int(TChildLimits&)> first;
        const char* warning;
    } ways[] = {
        {"no process", [](TChildLimits&) { return EAGAIN; }, "cannot be read: no process could be started to read it"},
        {"over its processor time",
         [](TChildLimits& limits) {
             limits.cpuSeconds = 0;
             return 0;
         },
         "cannot be read: reading it takes more than 0.0 s of processor time"},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.what);
        ModelContainer::Destroy();
        TQuorvellanObject outfit = FigureOutfit();
        TQuorvellanObject record = Record(outfit);
        // The first read: the machine's way of keeping it from being read.
        int reads = 0;
        modellib::SetImportHooksForTests(
            [&](int, TChildLimits& limits) { return ++reads == 1 ? way.first(limits) : 0; }, nullptr);
        TLogCapture log;
        {
            const ModelContainer::TLoadScope load;
            for (int animation = 0; animation < 3; ++animation)
                EXPECT_EQ(AcquireModelAnimation(outfit, Record(outfit)), nullptr);
        }
        EXPECT_EQ(reads, 1) << "read once in the load";
        EXPECT_EQ(log.Count(eLogWarning, way.warning), 1);
        const ModelContainer::TLoadScope next;
        ModelAnimation* animation = AcquireModelAnimation(outfit, record);
        ModelAnimation* second = AcquireModelAnimation(outfit, record);
        modellib::SetImportHooksForTests(nullptr, nullptr);
        ASSERT_NE(animation, nullptr) << "read again";
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(reads, 2) << "read again once, then kept";
        EXPECT_EQ(log.Count(eLogWarning), 4) << "the refusal and each animation's failed loading of the model";
        animation->Start();
        animation->Update(-90);
        animation->Draw(0);
        ExpectFigureDrawn(Find(Show(*animation, wxRect(40, 0, 240, 240))));
        ReleaseModelAnimation(second);
        ReleaseModelAnimation(animation);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Runs alone (a ctest test of its own, of about 12 s): it stops its own
// process group. The player's whole process group is stopped for 12 s (a
// terminal's Ctrl-Z, then "fg") while the child reading the figure is under
// way, longer than the 10 s the read may wait: the figure is read and drawn
// all the same, without a warning.
TEST_F(GlModelImport, AModelWhoseReadSpansAStopOfThePlayersProcessGroupIsDrawn)
{
    TQuorvellanObject outfit = FigureOutfit();
    TQuorvellanObject record = Record(outfit);
    ASSERT_GT(modellib::ReaderProcessId(), 0);
    TLogCapture log;
    modeltest::TGroupStop stop(12);
    ASSERT_TRUE(stop.Ready());
    const auto began = std::chrono::steady_clock::now();
    ModelAnimation* animation = AcquireModelAnimation(outfit, record);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_TRUE(stop.Done()) << "the watcher stopped and continued the group";
    EXPECT_GE(took, 12.0) << "the read spans the stop";
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(log.Count(eLogWarning) + log.Count(eLogError), 0);
    animation->Start();
    animation->Update(-90);
    animation->Draw(0);
    ExpectFigureDrawn(Find(Show(*animation, wxRect(40, 0, 240, 240))));
    ReleaseModelAnimation(animation);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
