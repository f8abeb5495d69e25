// The model container and the model animations in the GL test context: no
// scene source with the renderer's render-target sprite, the
// extension check, models shared and released through both seams, a
// frame animation's steps drawing every frame, and a refusal of the
// machine's asked for once in each load of what the game shows.
#include "modelGlTest.h"

#include "../sceneBuilder.h"

#include "modellib/animator.h"
#include "modellib/camera.h"
#include "modellib/modelAnimation.h"
#include "modellib/modelContainer.h"
#include "modellib/tools.h"

#include "baselib/log.h"
#include "graphicslib/texture.h"
#include "qstables/fieldNumbers.h"

#include <climits>
#include <deque>
#include <map>

using namespace modeltest;
using namespace scenes;
using modellib::Model;
using modellib::ModelAnimation;
using modellib::ModelContainer;
using modellib::AcquireModelAnimation;
using modellib::ReleaseModelAnimation;
using modellib::g_modelContainer;
using modellib::SetExtensionsForTests;
using modellib::SetErrorSource;

namespace
{
// Each test here reaches its models through AcquireModelAnimation and the process-wide container,
// not through the fixture's Load. Container, scene source and error source are global state that
// outlives a test body, so the tear-down has to undo them.
class GlModelContainer : public ModelGlTest
{
protected:
    void TearDown() override
    {
        // The container is reset while the base fixture is still up, and the base TearDown comes
        // last, since the models hold GL objects of that fixture's context.
        ModelContainer::ResetForTests();
        // Null ends the use of a substitute such as QueuedErrors; without it the next test would
        // get its error codes from this one's queue.
        SetErrorSource(nullptr);
        ModelGlTest::TearDown();
    }
    // An animation record of the outfit for skeletal animation `index`.
    TQuorvellanObject Record(TQuorvellanObject& outfit, int index, int speed = 10)
    {
        TQuorvellanObject animation = m_game->CreateObject(eAnimations, outfit, Fld::OutfitRandomAnimations);
        // The index is not checked against the scene. One test passes 7 for a scene of two
        // animations on purpose.
        animation.SetValue(Fld::AnimationModelAnimIndex, index, eSendEventNever);
        animation.SetValue(Fld::AnimationModelAnimSpeed, speed, eSendEventNever);
        return animation;
    }
};

// Eight names with exactly one space between neighbours and none at either end. The extension test
// relies on this when it cuts one name out, so keep the spacing when adding a name.
const char* const kAll = "GL_EXT_framebuffer_object GL_EXT_framebuffer_sRGB GL_EXT_vertex_array "
                         "GL_ARB_vertex_program GL_ARB_fragment_program GL_ARB_vertex_buffer_object "
                         "GL_EXT_framebuffer_multisample GL_EXT_framebuffer_blit";

// Codes waiting to be reported as GL errors, handed out front first by QueuedErrors.
std::deque<unsigned> s_errors;
unsigned QueuedErrors()
{
    // An empty queue falls through to the real glGetError, so a loop that reads until GL_NO_ERROR
    // still ends, and true errors stay visible after the planted ones.
    if (s_errors.empty())
        return glGetError();
    const unsigned code = s_errors.front();
    s_errors.pop_front();
    return code;
}

// Two animations: "bend" moves the bone right, "lift" moves it up.
std::unique_ptr<aiScene> BoneScene()
{
    // A triangle 0.6 wide and 0.6 high. Its three vertices hang on the one bone with weight 1, so
    // the whole shape moves with the bone and keeps its form.
    aiMesh* mesh = Mesh({aiVector3D(-0.3f, 0, 0), aiVector3D(0.3f, 0, 0), aiVector3D(0, 0.6f, 0)}, {{0, 1, 2}});
    SetBones(mesh, {Bone("bone", {aiVertexWeight(0, 1), aiVertexWeight(1, 1), aiVertexWeight(2, 1)})});
    // Each animation has a single key at tick 0, so a draw at time 0 already shows the full shift
    // of 0.3. The lengths differ, 10 and 20 ticks, which lets the duration checks tell the two
    // apart.
    return Scene(Node("root", aiMatrix4x4(), {0}, {Node("bone")}), {mesh}, 1,
                 {Animation("bend", 10, 10, {Channel("bone", {aiVectorKey(0, aiVector3D(0.3f, 0, 0))})}),
                  Animation("lift", 20, 10, {Channel("bone", {aiVectorKey(0, aiVector3D(0, 0.3f, 0))})})});
}

// A scene the test keeps, handed to the container without ownership.
std::shared_ptr<const aiScene> Borrowed(const aiScene* scene)
{
    // The deleter does nothing, so the last shared_ptr to go leaves the scene alone. In return the
    // caller's own pointer must stay alive as long as a model uses the scene.
    return std::shared_ptr<const aiScene>(scene, [](const aiScene*) {});
}

// Draws a fixed background and then the sprite, so two calls with the same sprite can be compared
// byte for byte. The half-transparent box needs blending, which makes a changed blend state show
// up as well as a changed texture binding.
gltest::TImage Frame(TGraphicsOGL& renderer, TSpriteHandle* sprite, const gltest::TRgba& picture)
{
    renderer.BeforeDrawScene();
    renderer.DrawBox(wxRect(0, 0, renderer.GetWidth(), renderer.GetHeight()), 0x404040, 1);
    renderer.DrawBox(wxRect(10, 10, 50, 30), 0x0000FF, 0.5f);
    return EndFrame(renderer, sprite, picture);
}
} // namespace

// Without a scene source the renderer's render-target sprite (which has a
// texture of its own) is made and given back on every attempt: each fails
// at the scene with its warning, and nothing is left behind.
TEST_F(GlModelContainer, WithoutASceneNoModelShowsAndNoTraceIsLeft)
{
    Model::SetRenderTargetProvider(nullptr); // the renderer's empty sprite
    gltest::TRgba picture(16, 12);
    picture.FillNoise(5);
    TSpriteHandle* sprite = Sprite(picture);
    // The reference frame is drawn before the pages are counted, so any texture the sprite's own
    // drawing needs is already in the count.
    const gltest::TImage before = Frame(*m_renderer, sprite, picture);
    // Counts pages that hold a texture instead of taking the length of the list, as a handle may
    // stay listed with its texture pointer null.
    const auto pagesWithTexture = [] {
        int count = 0;
        for (const TTextureHandle* page : TGraphicsInterface::GetTextures())
            count += page->texture != nullptr;
        return count;
    };
    const int pages = pagesWithTexture();
    TQuorvellanObject outfit = Outfit("models\\hero.x");
    TQuorvellanObject record = Record(outfit, 0);
    TLogCapture log;
    // The same outfit and record three times over: an attempt that left something behind would
    // show in the page count, and the log must hold one warning per attempt.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(AcquireModelAnimation(outfit, record), nullptr);
    // The container itself does get made by the first attempt; it is just left without models.
    ASSERT_NE(g_modelContainer, nullptr);
    EXPECT_EQ(g_modelContainer->GetModelCount(), 0u);
    EXPECT_EQ(log.Count(eLogWarning, "Loading of model \"models\\hero.x\" failed."), 3);
    // Warnings and errors together are still 3, so the expected message is the sole one of each
    // attempt.
    EXPECT_EQ(log.Count(eLogWarning) + log.Count(eLogError), 3);
    EXPECT_EQ(pagesWithTexture(), pages) << "every render target's page went with its model";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A failed acquire gives null, and callers may pass that straight back to the release.
    ReleaseModelAnimation(nullptr);
    EXPECT_EQ(Frame(*m_renderer, sprite, picture).rgb, before.rgb) << "the set-up leaves the renderer's frame alone";
    ModelContainer::Destroy();
    // The second call finds no container and has to be harmless.
    ModelContainer::Destroy();
    EXPECT_EQ(g_modelContainer, nullptr);
}

// Takes each of the eight names away in turn and expects a refusal that names it, then gives the
// full list with one planted GL error, and at last the full list with none. A refusal must not be
// remembered: the final call has to succeed after all those failures.
TEST_F(GlModelContainer, TheCheckLogsOnlyTheFirstMissingExtension)
{
    const char* const names[] = {"GL_EXT_framebuffer_object", "GL_EXT_framebuffer_sRGB", "GL_EXT_vertex_array",
                                 "GL_ARB_vertex_program", "GL_ARB_fragment_program", "GL_ARB_vertex_buffer_object",
                                 "GL_EXT_framebuffer_multisample", "GL_EXT_framebuffer_blit"};
    for (const char* missing : names)
    {
        wxString extensions(kAll);
        // Two cuts cover every position: the first removes a name with the space after it, the
        // second catches the last name of the list, which has only a space before it.
        extensions.Replace(wxString(missing) + " ", "");
        extensions.Replace(wxString(" ") + missing, "");
        // The missing name comes back with an X at its end, for example "GL_EXT_vertex_arrayX". A
        // plain substring search would take that for the extension, so the check has to compare
        // whole names.
        SetExtensionsForTests((extensions + " " + missing + "X").utf8_str());
        // The second call must warn again, which shows that the check is repeated and not answered
        // from the first result.
        for (int call = 0; call < 2; ++call)
        {
            TLogCapture log;
            EXPECT_EQ(ModelContainer::GetInstance(), nullptr) << missing;
            EXPECT_EQ(log.Count(eLogWarning), 1) << missing;
            EXPECT_TRUE(log.Has(eLogWarning, wxString(missing) + " is not supported, 3D models cannot be displayed."))
                << missing;
        }
    }
    SetExtensionsForTests(kAll);
    SetErrorSource(&QueuedErrors);
    // One code is enough for one failure. The refused set-up takes it from the queue, so the next
    // GetInstance sees the real error state and passes.
    s_errors = {GL_INVALID_VALUE};
    {
        TLogCapture log;
        EXPECT_EQ(ModelContainer::GetInstance(), nullptr) << "a GL error left after the set-up";
        EXPECT_TRUE(log.Has(eLogWarning, "An OpenGL error occured:"));
    }
    TLogCapture log;
    ModelContainer* container = ModelContainer::GetInstance();
    EXPECT_NE(container, nullptr) << "checked again";
    EXPECT_EQ(ModelContainer::GetInstance(), container);
    EXPECT_EQ(log.Count(eLogWarning), 0);
}

// Follows one model through shared use, an animation it does not know, the release of its two
// records one after the other, and a Destroy that comes before the releases.
TEST_F(GlModelContainer, RecordsOfOneOutfitShareOneModelUntilTheLastRelease)
{
    auto scene = BoneScene();
    ModelContainer::SetSceneSource([&](const wxString& path) {
        // Matching the end of the path accepts the file in whatever folder it is asked for.
        return path == "models/hero.x" || path.EndsWith("hero.x") ? Borrowed(scene.get()) : nullptr;
    });
    TQuorvellanObject outfit = Outfit("models\\hero.x");
    TQuorvellanObject first = Record(outfit, 0, 10);
    TQuorvellanObject second = Record(outfit, 1, 25);
    ModelAnimation* a = AcquireModelAnimation(outfit, first);
    ModelAnimation* b = AcquireModelAnimation(outfit, second);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->GetModel(), b->GetModel());
    EXPECT_EQ(g_modelContainer->GetModelCount(), 1u);
    // Speed belongs to the record, so two animations on one model keep 10 and 25.
    EXPECT_EQ(a->GetTicksPerSecond(), 10);
    EXPECT_EQ(b->GetTicksPerSecond(), 25);
    EXPECT_EQ(b->GetAnimationName(), "lift");
    // "lift" lasts 20 ticks, and 20 / 25 per second = 0.8 s. The record's speed sets the length
    // here.
    EXPECT_EQ(b->GetDurationInMs(), 800);
    EXPECT_EQ(a->GetRenderedSprite(), a->GetModel()->GetRenderTarget());

    // It has the model and the path of a listed animation but was not acquired, so the model's
    // list does not hold it. It also lives on the stack, so the release must not delete it.
    ModelAnimation stranger(a->GetModel());
    stranger.SetModelPath(a->GetModelPath());
    ReleaseModelAnimation(&stranger);
    EXPECT_EQ(a->GetModel()->GetAnimationCount(), 2u) << "an unlisted animation changes nothing";

    ReleaseModelAnimation(a);
    EXPECT_EQ(g_modelContainer->GetModelCount(), 1u) << "kept by the second";
    ReleaseModelAnimation(b);
    EXPECT_EQ(g_modelContainer->GetModelCount(), 0u) << "deleted with the last";

    // Destroy with models left, then their releases.
    ModelAnimation* c = AcquireModelAnimation(outfit, first);
    ModelAnimation* d = AcquireModelAnimation(outfit, second);
    ASSERT_TRUE(c && d);
    // Here the container goes first. The two animations stay allocated because their owner still
    // has to release them, and they must answer as having no model, sprite or texture.
    ModelContainer::Destroy();
    EXPECT_EQ(c->GetModel(), nullptr) << "detached";
    EXPECT_EQ(c->GetRenderedSprite(), nullptr);
    EXPECT_EQ(c->GetTextureIndex(), UINT_MAX);
    // With container and model both gone, the release has nothing to look the animation up in and
    // must still accept it.
    ReleaseModelAnimation(c);
    ReleaseModelAnimation(d);
}

// The pose belongs to the model, so starting one animation stops the other, and drawing through
// either shows whichever was started last.
TEST_F(GlModelContainer, AnimationsOfOneModelShareTheSkeletalAnimation)
{
    auto scene = BoneScene();
    ModelContainer::SetSceneSource([&](const wxString&) { return Borrowed(scene.get()); });
    TQuorvellanObject outfit = Outfit("models\\hero.x");

    // Without the outline the bounds read back below come from the triangle itself.
    outfit.SetValue(Fld::OutfitModelShowOutline, false, eSendEventNever);
    // Index 7 lies beyond the scene's two animations. The acquire still succeeds, but the result
    // has index UINT_MAX, no sprite and a duration of 0.
    TQuorvellanObject past = Record(outfit, 7);
    ModelAnimation* none = AcquireModelAnimation(outfit, past);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetAnimationIndex(), UINT_MAX);
    EXPECT_EQ(none->GetRenderedSprite(), nullptr);
    EXPECT_EQ(none->GetDurationInMs(), 0);

    ModelAnimation* bend = AcquireModelAnimation(outfit, Record(outfit, 0));
    ModelAnimation* lift = AcquireModelAnimation(outfit, Record(outfit, 1));
    ASSERT_TRUE(bend && lift);
    bend->Start();
    EXPECT_TRUE(bend->IsAlreadyRunning());
    bend->Update(-90);
    bend->Draw(0);
    const std::array<int, 4> bent = Read(*bend->GetModel()).Bounds();
    lift->Start();
    EXPECT_FALSE(bend->IsAlreadyRunning()) << "switched by the second";
    EXPECT_TRUE(lift->IsAlreadyRunning());
    // It is still `bend` that is updated and drawn, yet the bone now sits 0.3 up instead of 0.3 to
    // the right, because `lift` was started on the shared model.
    bend->Update(-90);
    bend->Draw(0);
    const std::array<int, 4> lifted = Read(*bend->GetModel()).Bounds();
    EXPECT_NE(bent, lifted) << "the first one's pose changed";

    Model* model = bend->GetModel();
    // The return value is the number of animations left, from three down to none. The one with the
    // bad index was listed like the others.
    EXPECT_EQ(model->DeleteModelAnimation(none), 2u);
    EXPECT_EQ(model->DeleteModelAnimation(bend), 1u);
    EXPECT_EQ(model->DeleteModelAnimation(lift), 0u);
}

// Plays one whole pass the way a caller with a frame timer would, and reads the render texture
// back after each step so that a single empty frame is noticed.
TEST_F(GlModelContainer, AFrameAnimationsStepsShowTheModelEveryFrame)
{
    auto scene = BoneScene();
    ModelContainer::SetSceneSource([&](const wxString&) { return Borrowed(scene.get()); });
    TQuorvellanObject outfit = Outfit("models\\hero.x");
    ModelAnimation* animation = AcquireModelAnimation(outfit, Record(outfit, 1, 10));
    ASSERT_NE(animation, nullptr);
    // Start unless running, then frames of 100 ms until the pass is over.
    long elapsed = 0;
    if (!animation->IsAlreadyRunning())
        animation->Start();
    int frames = 0;
    // 20 ticks at 10 per second make 2000 ms, so elapsed runs from 0 to 1900 in steps of 100: 20
    // frames, as checked after the loop.
    for (; elapsed < animation->GetDurationInMs(); elapsed += 100, ++frames)
    {
        animation->Update(45);
        animation->Draw(elapsed);
        EXPECT_GT(Read(*animation->GetModel()).CoveredCount(), 100) << "frame " << frames;
        const wxRect shown(100, 50, 512, 512);
        // The narrowed rectangle may shrink but not leave the given one. GetRight is the last
        // column inside, 100 + 512 - 1 = 611.
        const wxRect narrowed = animation->GetCurrentRect(shown);
        EXPECT_TRUE(narrowed.x >= shown.x && narrowed.GetRight() <= shown.GetRight()) << frames;
    }
    EXPECT_EQ(frames, 20);
    ReleaseModelAnimation(animation);
    EXPECT_EQ(g_modelContainer->GetModelCount(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlModelContainer, OutfitsNamingOneFileHaveTheirOwnModelOverOneScene)
{
    // Each outfit belongs to one character: two characters, two outfits of
    // the same file, each with its own scale, light and camera.
    auto scene = BoneScene();
    // Counts how often the container turns to the source, which separates sharing a scene from
    // sharing a model.
    int asked = 0;
    ModelContainer::SetSceneSource([&](const wxString&) {
        ++asked;
        return Borrowed(scene.get());
    });
    TQuorvellanObject first = Outfit("models\\hero.x");
    TQuorvellanObject second = Outfit("models\\hero.x");
    // The scale is a percentage: 100 becomes 1.0 and 50 becomes 0.5 in GetScale.
    first.SetValue(Fld::OutfitModelScaleFactor, 100, eSendEventNever);
    second.SetValue(Fld::OutfitModelScaleFactor, 50, eSendEventNever);
    // Red sits in the high byte: 0xFF0000 has to arrive as the diffuse colour (1, 0, 0, 1).
    first.SetValue(Fld::OutfitLightColor, 0xFF0000, eSendEventNever);
    second.SetValue(Fld::OutfitLightColor, 0x0000FF, eSendEventNever);
    first.SetValue(Fld::OutfitCameraAngle, 0, eSendEventNever);
    second.SetValue(Fld::OutfitCameraAngle, 30, eSendEventNever);
    ModelAnimation* bend = AcquireModelAnimation(first, Record(first, 0));
    ModelAnimation* lift = AcquireModelAnimation(second, Record(second, 1));
    // A second record of the first outfit with the same animation index; it keeps that outfit's
    // model alive when `bend` is released.
    ModelAnimation* bendAgain = AcquireModelAnimation(first, Record(first, 0));
    ASSERT_TRUE(bend && lift && bendAgain);
    EXPECT_NE(bend->GetModel(), lift->GetModel());
    EXPECT_EQ(bend->GetModel(), bendAgain->GetModel()) << "records of one outfit still share its model";
    EXPECT_EQ(g_modelContainer->GetModelCount(), 2u);
    EXPECT_EQ(asked, 1) << "the file's scene is had once";
    EXPECT_EQ(bend->GetModel()->GetScene(), scene.get());
    EXPECT_EQ(lift->GetModel()->GetScene(), scene.get());
    EXPECT_NE(bend->GetRenderedSprite(), lift->GetRenderedSprite());

    // Both stay running, unlike two animations of one outfit, because each model has an animator
    // of its own.
    bend->Start();
    lift->Start();
    EXPECT_TRUE(bend->IsAlreadyRunning()) << "the second outfit's animation leaves the first's alone";
    EXPECT_TRUE(lift->IsAlreadyRunning());
    EXPECT_EQ(bend->GetModel()->GetAnimator()->GetAnimationIndex(), 0u);
    EXPECT_EQ(lift->GetModel()->GetAnimator()->GetAnimationIndex(), 1u);
    bend->Update(-90);
    lift->Update(-90);
    EXPECT_FLOAT_EQ(bend->GetModel()->GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(lift->GetModel()->GetScale(), 0.5f);
    EXPECT_EQ(bend->GetModel()->GetLight().GetDiffuse(), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(lift->GetModel()->GetLight().GetDiffuse(), glm::vec4(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(bend->GetModel()->GetCamera().GetAngle(), 0);
    EXPECT_FLOAT_EQ(lift->GetModel()->GetCamera().GetAngle(), 30);
    bend->Draw(0);
    lift->Draw(0);
    const int large = Read(*bend->GetModel()).CoveredCount();
    const int small = Read(*lift->GetModel()).CoveredCount();
    EXPECT_GT(small, 0);
    // Half the scale means about a quarter of the area. Asking for just a factor of two leaves
    // room for perspective and outline.
    EXPECT_GT(large, 2 * small) << "each drawn at its own scale";

    ReleaseModelAnimation(bend);
    ReleaseModelAnimation(lift);
    EXPECT_EQ(g_modelContainer->GetModelCount(), 1u) << "the first outfit's model stays with its other record";
    // The lookup takes path and outfit together. The first outfit's model of the same file is
    // still there and must not be found for the second.
    EXPECT_FALSE(g_modelContainer->ModelExists(second.GetPath(Fld::OutfitModel).GetFullPath(), second));
    ReleaseModelAnimation(bendAgain);
    EXPECT_EQ(g_modelContainer->GetModelCount(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A refusal the scene source marks as passing (the machine kept the file
// from being read) holds through the load of what the game shows in which
// it came: every animation of every outfit of the file in that load finds
// it, and so does an animation made after the load; a load within the load
// (the scene a game load shows) asks nothing again. The next load asks the
// source again, and its scene makes the models. A lasting refusal stays
// through every load.
TEST_F(GlModelContainer, APassingRefusalIsAskedForOncePerLoadOfWhatTheGameShows)
{
    auto scene = BoneScene();
    // Reads are counted per path, so the passing and the lasting refusal can be followed
    // separately.
    std::map<wxString, int> asked;
    bool refuse = true;
    ModelContainer::SetSceneSource([&](const wxString& path) {
        ++asked[path];
        // A default result has neither a scene nor the passing mark, which makes it a lasting
        // refusal. The `true` in the other result is that mark.
        if (path.EndsWith("broken.x"))
            return modellib::TSceneResult();
        return refuse ? modellib::TSceneResult(nullptr, true) : modellib::TSceneResult(Borrowed(scene.get()));
    });
    TQuorvellanObject first = Outfit("models\\hero.x");
    TQuorvellanObject second = Outfit("models\\hero.x");
    TQuorvellanObject broken = Outfit("models\\broken.x");
    const wxString hero = first.GetPath(Fld::OutfitModel).GetFullPath();
    const wxString brokenPath = broken.GetPath(Fld::OutfitModel).GetFullPath();
    {
        const ModelContainer::TLoadScope load;
        // Nine acquires over three outfits; i % 2 alternates the first outfit's animation index,
        // so different records meet the same kept refusal.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(AcquireModelAnimation(first, Record(first, i % 2)), nullptr);
            EXPECT_EQ(AcquireModelAnimation(second, Record(second, 0)), nullptr);
            EXPECT_EQ(AcquireModelAnimation(broken, Record(broken, 0)), nullptr);
        }
        EXPECT_EQ(asked[hero], 1) << "one read in the load, not one per animation";
        // From here on the source would hand out the scene. The nulls that follow therefore come
        // from the kept refusal, not from a new read.
        refuse = false;
        {
            const ModelContainer::TLoadScope within;
            EXPECT_EQ(AcquireModelAnimation(first, Record(first, 0)), nullptr);
        }
        EXPECT_EQ(asked[hero], 1) << "a load within the load asks nothing again";
    }
    EXPECT_EQ(AcquireModelAnimation(second, Record(second, 1)), nullptr);
    EXPECT_EQ(asked[hero], 1) << "kept after its load, until the next";
    ASSERT_NE(g_modelContainer, nullptr);
    EXPECT_EQ(g_modelContainer->GetModelCount(), 0u);

    // This scope lasts to the end of the test. Opening it is what lets the passing refusal go, so
    // the count for the hero file rises to 2 while two models are made from that one read.
    const ModelContainer::TLoadScope next;
    ModelAnimation* bend = AcquireModelAnimation(first, Record(first, 0));
    ModelAnimation* lift = AcquireModelAnimation(second, Record(second, 1));
    EXPECT_EQ(AcquireModelAnimation(broken, Record(broken, 0)), nullptr);
    ASSERT_TRUE(bend && lift) << "read again in the next load";
    EXPECT_EQ(asked[hero], 2);
    EXPECT_EQ(asked[brokenPath], 1) << "a lasting refusal is kept";
    EXPECT_EQ(g_modelContainer->GetModelCount(), 2u);
    bend->Start();
    bend->Update(-90);
    bend->Draw(0);
    EXPECT_GT(Read(*bend->GetModel()).CoveredCount(), 100);
    ReleaseModelAnimation(bend);
    ReleaseModelAnimation(lift);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlModelContainer, AModelWhoseNodesFormACycleIsRefusedAndTheOutfitHasNoModel)
{
    // aiNode's destructor deletes its children recursively, which cannot work on nodes that lead
    // back to themselves, so the linked scene is kept in a TangledScene.
    TangledScene scene(BoneScene());
    // The bone node now lists the root as its child: root, bone, root and so on. A walk without a
    // check for nodes already on its path would not end.
    Link(scene.get()->mRootNode->mChildren[0], {scene.get()->mRootNode});
    ModelContainer::SetSceneSource([&](const wxString&) { return Borrowed(scene.get()); });
    TQuorvellanObject outfit = Outfit("models\\hero.x");
    TLogCapture log;
    EXPECT_EQ(AcquireModelAnimation(outfit, Record(outfit, 0)), nullptr);
    EXPECT_TRUE(log.Has(eLogWarning, "The node tree of model \"models\\hero.x\" leads back into itself"));
    ASSERT_NE(g_modelContainer, nullptr);
    // The refused model must not stay in the container, or the next acquire would find it.
    EXPECT_EQ(g_modelContainer->GetModelCount(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
