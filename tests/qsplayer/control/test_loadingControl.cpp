/*
 * Checks the loading screen from its layout to its music, and the answers that sound managers give
 * to signals. The loading tests fill an SLoadingScreen with pictures written for the test, hand it
 * to Init, move the bar with UpdateStatus, and compare positions and recorded draws with
 * worked-out rectangles. One test goes through the master control instead, where a progress signal
 * has to produce a whole frame. The renderer's call list is shared by what runs in a test, so it
 * is cleared before the frame under test. The last tests need no screen: they send signals to a
 * null and a fake sound manager.
 */
#include "controlFixture.h"

#include "mmedialib/nullSoundManager.h"

using namespace controltest;

namespace
{
class LoadingControlTest : public ControlTest
{
protected:
    // A 600 x 400 background on a 640 x 480 screen (at (20, 40)) with a
    // 40 x 8 bar at (10, 20) from its corner (at (30, 60)).
    SLoadingScreen Screen(bool grow)
    {
        SLoadingScreen screen;
        screen.background = TSprite(WritePng("background.png", 600, 400));
        screen.statusBar = TSprite(WritePng("bar.png", 40, 8));
        screen.grow = grow;
        screen.barOffset = wxPoint(10, 20);
        screen.screenSize = wxSize(640, 480);
        return screen;
    }
    // The draws of the last frame: (source, destination).
    std::vector<std::pair<wxRect, wxRect>> Draws() const
    {
        // Collects what was recorded since the last ClearCalls, so a test that wants a single
        // frame has to clear the calls before it draws.
        std::vector<std::pair<wxRect, wxRect>> draws;
        for (const TRenderCall& call : renderer->Calls(TRenderCall::eDraw))
            draws.emplace_back(call.source, call.destination);
        return draws;
    }
};
} // namespace

TEST_F(LoadingControlTest, BackgroundIsCentredInTheScreen)
{
    // The position is half the space left over: (640 - 600) / 2 = 20 and (480 - 400) / 2 = 40. A
    // larger picture gets a negative position and is cut evenly on both sides. For 641 the half is
    // -0.5, which plain integer division would turn into 0, while -1 is expected.
    const struct
    {
        wxSize size;
        wxPoint position;
    } cases[] = {
        {{640, 480}, {0, 0}},
        {{600, 400}, {20, 40}},
        {{700, 500}, {-30, -10}},
        {{641, 481}, {-1, -1}}, // halved toward minus infinity
    };
    for (const auto& c : cases)
    {
        SLoadingScreen screen;
        // A file of its own: the sprite cache knows a picture by its path.
        const std::string name = "bg" + std::to_string(c.size.x) + ".png";
        screen.background = TSprite(WritePng(name, c.size.x, c.size.y));
        screen.screenSize = wxSize(640, 480);
        TLoadingControl loading;
        // A null sound interface is accepted; this screen names no music.
        loading.Init(screen, nullptr);
        EXPECT_EQ(loading.GetBackgroundPicture().GetPosition(), c.position) << c.size.x;
    }
}

TEST_F(LoadingControlTest, BarGrowsOrUncovers)
{
    // A growing bar shows its left part: 2 of 4 gives 40 * 2 / 4 = 20 pixels at x 30. An
    // uncovering bar loses that part and its picture moves right by the same amount, so 20 pixels
    // remain at 30 + 20 = 50. Fractions are dropped: 1 of 3 gives 13.
    const struct
    {
        bool grow;
        int done;
        int total;
        int visible;
        int x; // where the bar picture sits
    } cases[] = {
        {true, 0, 4, 0, 30},   {true, 2, 4, 20, 30},   {true, 4, 4, 40, 30},
        {false, 0, 4, 40, 30}, {false, 2, 4, 20, 50},  {false, 4, 4, 0, 70},
        // Done is clamped into 0..total.
        {true, -3, 4, 0, 30},  {false, 9, 4, 0, 70},   {true, 1, 3, 13, 30},
    };
    for (const auto& c : cases)
    {
        SLoadingScreen screen = Screen(c.grow);
        TLoadingControl loading;
        loading.InitControl(640, 480);
        loading.Init(screen, nullptr);
        // The bar's rectangle is relative to the background, while its picture's position is on
        // the screen: (20 + 10, 40 + 20) = (30, 60).
        EXPECT_EQ(loading.GetBarRect(), wxRect(10, 20, 40, 8));
        // Before the first status a growing bar is empty and an uncovering one is full.
        EXPECT_EQ(loading.GetSourceRect().width, c.grow ? 0 : 40);
        loading.UpdateStatus(c.done, c.total);
        EXPECT_EQ(loading.GetSourceRect(), wxRect(0, 0, c.visible, 8)) << c.grow << " " << c.done;
        EXPECT_EQ(loading.GetBarPicture().GetPosition(), wxPoint(c.x, 60)) << c.grow << " " << c.done;

        renderer->ClearCalls();
        loading.Draw();
        // The background comes first so that the bar lies on top of it. A bar with no visible
        // width is not drawn at all, rather than drawn with an empty rectangle.
        std::vector<std::pair<wxRect, wxRect>> expected{{{0, 0, 600, 400}, {20, 40, 600, 400}}};
        if (c.visible > 0)
            expected.push_back({{0, 0, c.visible, 8}, {c.x, 60, c.visible, 8}});
        EXPECT_EQ(Draws(), expected) << c.grow << " " << c.done;
    }
}

TEST_F(LoadingControlTest, TotalOfZeroIsIgnored)
{
    SLoadingScreen screen = Screen(true);
    TLoadingControl loading;
    loading.Init(screen, nullptr);
    // Sets a known state of 20 pixels. The two calls after it have no usable total to divide by
    // and must leave that state alone.
    loading.UpdateStatus(2, 4);
    loading.UpdateStatus(1, 0);
    loading.UpdateStatus(1, -5);
    EXPECT_EQ(loading.GetSourceRect(), wxRect(0, 0, 20, 8));
}

TEST_F(LoadingControlTest, MusicLoopsFromInitToEndLoading)
{
    SLoadingScreen screen = Screen(true);
    screen.music = dir.Name("loading.ogg");
    TFakeSoundInterface sound;
    TLoadingControl loading;
    loading.Init(screen, &sound);
    // Ends the test before the first element is read if no track was started.
    ASSERT_EQ(sound.sounds.size(), 1u);
    EXPECT_TRUE(sound.sounds[0].loop);
    EXPECT_EQ(sound.sounds[0].volume, 100);
    EXPECT_EQ(sound.sounds[0].type, eSoundTypeMusic);
    EXPECT_TRUE(TSoundInterface::IsSameTrack(sound.GetBackgroundMusic(), screen.music));
    loading.EndLoading(&sound);
    EXPECT_TRUE(sound.sounds.empty());
    // The track is stopped by its path, so other sounds of the same interface are not named in the
    // call.
    EXPECT_EQ(sound.calls.back(), "Stop(" + dir.Path("loading.ogg") + ")");
}

TEST_F(LoadingControlTest, WithoutLoadingsRecordNothingIsDrawnOrPlayed)
{
    SLoadingScreen screen;
    screen.screenSize = wxSize(640, 480);
    // A working sound interface is passed, so the silence comes from the screen that names no
    // music.
    TFakeSoundInterface sound;
    TLoadingControl loading;
    loading.InitControl(640, 480);
    loading.Init(screen, &sound);
    loading.UpdateStatus(6, 12);
    loading.Draw();
    loading.EndLoading(&sound);
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_EQ(renderer->Count(TRenderCall::eDraw), 0);
}

TEST_F(LoadingControlTest, ProgressSignalDrawsOneLoadingFrameWhileTheControlLives)
{
    TTestMasterControl control(log);
    control.SetWindowSize(640, 480);
    SLoadingScreen screen = Screen(true);
    // With an empty size the control has to fill in its own window size, which is checked after
    // the screen is shown. The centring depends on it.
    screen.screenSize = wxSize(0, 0);
    control.SetLoadingScreen(screen);
    control.ShowLoadingScreen();
    EXPECT_EQ(control.GetLoadingScreen().screenSize, wxSize(640, 480));

    TSignalData request(eSignalLoadProgress);
    // The signal carries the done count and the total. 2 of 4 gives the 20 pixel bar that is
    // expected as the last draw.
    request.value1 = 2;
    request.value2 = 4;
    // Starts with an id other than 0, so the 0 below is known to be written by the control.
    TSignalData reply(99);
    renderer->ClearCalls();
    control.Signal(request, reply);
    EXPECT_EQ(reply.id, 0);
    EXPECT_EQ(Kinds(), (std::vector<TRenderCall::TKind>{TRenderCall::eBeginFrame, TRenderCall::eDraw,
                                                       TRenderCall::eDraw, TRenderCall::eEndFrame}));
    EXPECT_EQ(Draws().back(), std::make_pair(wxRect(0, 0, 20, 8), wxRect(30, 60, 20, 8)));

    control.EndLoadingScreen();
    EXPECT_EQ(control.GetLoadingControl(), nullptr);
    renderer->ClearCalls();
    // The same signal is sent again without a loading control. It must neither fail nor begin a
    // frame.
    control.Signal(request, reply);
    EXPECT_TRUE(renderer->Calls().empty());
    EXPECT_TRUE(log.empty());
}

TEST(NullSoundManagerTest, PlaysNothingAndAnswersOnlyTheSoundSignals)
{
    TNullSoundManager sound;
    EXPECT_EQ(sound.Play(wxFileName("a.ogg"), 100, 0, false, eSoundTypeSound, false, 0), -1);
    EXPECT_FALSE(sound.IsPlaying(wxFileName("a.ogg")));

    // A sound signal is answered with its own id and a value. For the other ids the reply gets id
    // 0 and value -1, which tells the sender that nobody answered.
    const struct
    {
        int id;
        int replyId;
        int value;
    } cases[] = {
        {eSignalSoundIsPlaying, eSignalSoundIsPlaying, 0},
        {eSignalSoundsDisabled, eSignalSoundsDisabled, 0},
        {eSignalMusicVolume, eSignalMusicVolume, 100},
        {4105, 0, -1},
        {eSignalPrintText, 0, -1},
        {eSignalLoadProgress, 0, -1},
    };
    for (const auto& c : cases)
    {
        // The id 77 is in none of the rows, so a reply left untouched would show.
        TSignalData reply(77);
        sound.Signal(TSignalData(c.id), reply);
        EXPECT_EQ(reply.id, c.replyId) << c.id;
        EXPECT_EQ(reply.value1, c.value) << c.id;
    }
}

TEST(NullSoundManagerTest, PlaySignalWithSoundsDisabledPlaysNothing)
{
    TFakeSoundInterface sound;
    TSignalData play(eSignalSoundPlay);
    play.file = wxFileName("speech.ogg");
    play.value1 = 80;
    play.value2 = 0;
    play.value3 = 0;
    play.value4 = eSoundTypeSpeech;
    TSignalData reply;
    sound.DisableSounds(true);
    sound.Signal(play, reply);
    // The reply id is 0 whether or not the sound was played, so only the call list shows the
    // difference.
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_EQ(reply.id, 0);
    TSignalData disabled;
    sound.Signal(TSignalData(eSignalSoundsDisabled), disabled);
    EXPECT_EQ(disabled.value1, 1);

    sound.DisableSounds(false);
    sound.Signal(play, reply);
    EXPECT_EQ(sound.calls.size(), 1u);
    EXPECT_EQ(reply.id, 0);
}
