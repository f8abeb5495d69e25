// The running animations' tests: a headless game, pictures written at test
// time, animation records of a scene object, and an owner that records what
// it is told.
#pragma once

#include "baselib/file_test_support.h"
#include "datastruct/tableids.h"
#include "pictureWriters.h"
#include "qsplayer/objects/animationGame.h"
#include "qstables/animation.h"
#include "qstables/fieldNumbers.h"
#include "support/animationRecord.h"
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace animtest
{

// An owner that records every stop it is told of and, as every owner does,
// leaves the animations it still owns when it goes.
class TTestOwner final : public TAnimationOwner
{
public:
    explicit TTestOwner(const wxString& name = "Owner", const TId& id = TId()) : m_name(name), m_id(id) {}
    ~TTestOwner()
    {
        for (TGAnimation* animation : TGAnimation::RunningAnimations)
            animation->DetachOwner(this);
    }
    TTestOwner(const TTestOwner&) = delete;
    TTestOwner& operator=(const TTestOwner&) = delete;

    void AnimationStopped(TGAnimation* animation) override
    {
        stopped.push_back(animation);
        if (current == animation)
            current = nullptr;
    }
    wxString GetOwnerName() const override { return m_name; }
    TId GetOwnerId() const override { return m_id; }

    TGAnimation* current = nullptr;
    std::vector<TGAnimation*> stopped;

private:
    wxString m_name;
    TId m_id;
};

class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        srand(11);
        for (int i = 0; i < 10; ++i)
        {
            const std::string name = "frame" + std::to_string(i) + ".png";
            ASSERT_TRUE(picturedata::WriteBytes(dir.Path(name),
                                                picturedata::EncodePngRgba(10, 6, picturedata::TestPattern(10, 6))));
            files.push_back(dir.Name(name));
        }
        scene = build.Holder();
        object = Create(eObjects, scene, Fld::SceneObjects, "Door");
    }

    TQuorvellanObject Create(int table, const TQuorvellanObject& parent, int field, const wxString& name)
    {
        TQuorvellanObject record = game.Database().CreateObject(table, parent, field);
        record.SetName(TCharHolder(name));
        return record;
    }

    // An animation of `parent` with `pictures` frames of 100 ms, one loop,
    // normal order.
    TQuorvellanObject MakeData(const wxString& name, int pictures, const TQuorvellanObject& parent, int field)
    {
        TQuorvellanObject data = Create(eAnimations, parent, field, name);
        animationrecord::Fill(data, files, pictures);
        return data;
    }
    TQuorvellanObject MakeData(const wxString& name = "Wave", int pictures = 3)
    {
        return MakeData(name, pictures, object, Fld::ObjectAnimations);
    }

    // Lines as UTF-8 texts, which failures print readably.
    template <class Lines>
    static std::vector<std::string> Texts(const Lines& lines)
    {
        std::vector<std::string> texts;
        for (const wxString& line : lines)
            texts.push_back(line.utf8_string());
        return texts;
    }

    static std::vector<TGAnimation*>& Running() { return TGAnimation::RunningAnimations; }
    static int Index(const TGAnimation* animation) { return animation->GetInt(Fld::AnimationCurrentSpriteIndex); }
    static bool Active(const TGAnimation* animation) { return animation->GetBool(Fld::AnimationActive); }

    headless::THeadlessGame game;
    gamebuilder::TGameBuilder build{game.Database()};
    filetest::TempDir dir{"qvanims"};
    std::vector<wxFileName> files;
    TQuorvellanObject scene;
    TQuorvellanObject object;
};

} // namespace animtest
