// Object identities, packed identities, handle lists (with handles that need
// no database; lists of real objects are tested with the handle).
#include "datastruct/id.h"
#include "datastruct/object.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Id, ComparisonAndConstants)
{
    EXPECT_EQ(TId(), TId(-1, -1));
    EXPECT_FALSE(TId().IsSet());
    EXPECT_TRUE(TId(1, -1).IsSet());
    EXPECT_NE(TId(1, 2), TId(2, 1));
    EXPECT_EQ(AnyId, TId(-2, -2));
    EXPECT_EQ(NoId, TId());
    EXPECT_EQ(TId(7, 3).ToString(), "(3,7)");
}

TEST(Id, PackedForm)
{
    struct Case
    {
        TId id;
        long packed;
    };
    const std::vector<Case> cases = {
        {TId(5, 3), 643},   {TId(5, -1), 767}, {TId(-1, -1), -1},
        {TId(0, 0), 0},     {TId(1, -1), 255}, {TId(0, 35), 35},
        {TId(-2, -2), -130}, // the low 7 bits of -2 are 126
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id.ToString());
        EXPECT_EQ(PackId(c.id), c.packed);
    }
    EXPECT_EQ(UnpackId(767), TId(5, -1));
    EXPECT_EQ(UnpackId(-1), TId(-1, -1));
    EXPECT_EQ(UnpackId(643), TId(5, 3));

    // Exact for table numbers -1 to 126 and object numbers of 25 signed bits.
    for (const TId id : {TId(16777215, 126), TId(-16777216, 0), TId(123456, -1), TId(0, 35)})
        EXPECT_EQ(UnpackId(PackId(id)), id) << id.ToString();
    EXPECT_EQ(UnpackId(PackId(TId(4, 127))), TId(4, -1));
}

TEST(QList, EmptyList)
{
    TQList list;
    list.clear();
    list.pop_back();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.empty());

    TQList target;
    target.push_back(TQuorvellanObject());
    target = list;
    EXPECT_TRUE(target.empty());
}

TEST(QList, OwnsWhatItHolds)
{
    TQList list;
    list.push_back(TQuorvellanObject());
    list.push_back(TQuorvellanObject(true));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.at(0)->IsEmpty());
    EXPECT_FALSE(list.at(0)->IsAnyObject());
    EXPECT_TRUE(list.at(1)->IsAnyObject());
    EXPECT_EQ(list.at(1)->GetLuaRefCount(), -1);

    // A counted handle without object is deleted when its one reference
    // goes with the list (AddressSanitizer reports a leak or a double free
    // otherwise).
    const TQuorvellanObject empty;
    TQuorvellanObject* counted = empty.GetLuaRefCountObject();
    EXPECT_NE(counted, &empty);
    EXPECT_EQ(counted->GetLuaRefCount(), 1);
    list.push_back(counted);
    EXPECT_EQ(list.back(), counted);

    // erase releases the handle and returns the same position.
    auto next = list.erase(list.begin());
    EXPECT_EQ(next, list.begin());
    EXPECT_TRUE((*next)->IsAnyObject());
    EXPECT_EQ(list.size(), 2u);

    list.pop_back();
    EXPECT_EQ(list.size(), 1u);
    list.clear();
    EXPECT_TRUE(list.empty());
}

TEST(QList, AssignmentMakesNewHandles)
{
    TQList source;
    for (int i = 0; i < 3; ++i)
        source.push_back(TQuorvellanObject(i == 1));
    TQList target;
    target.push_back(TQuorvellanObject());
    target.push_back(TQuorvellanObject());

    target = source;
    ASSERT_EQ(target.size(), 3u);
    ASSERT_EQ(source.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NE(target.at(static_cast<int>(i)), source.at(static_cast<int>(i)));
        EXPECT_EQ(target.at(static_cast<int>(i))->IsAnyObject(), i == 1);
        EXPECT_EQ(target.at(static_cast<int>(i))->GetLuaRefCount(), -1);
    }
    TQList copied(target);
    EXPECT_EQ(copied.size(), 3u);
    target.copy(TQList());
    EXPECT_TRUE(target.empty());
}

TEST(HandleWithoutDatabase, EmptyAndAnyHandles)
{
    const TQuorvellanObject empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetId(), TId(-1, -1));
    EXPECT_EQ(empty.GetOrder(), -1);
    EXPECT_FALSE(empty.GetName().IsOk());

    const TQuorvellanObject any(true);
    EXPECT_TRUE(any.IsAnyObject());
    EXPECT_TRUE(any.IsEmpty());

    EXPECT_TRUE(empty == TQuorvellanObject());
    EXPECT_FALSE(empty == any);
    EXPECT_TRUE(any == TQuorvellanObject(true));

    // Clearing or assigning an empty handle keeps the any-object handle.
    TQuorvellanObject copy(any);
    EXPECT_TRUE(copy.IsAnyObject());
    copy.Clear(true);
    EXPECT_TRUE(copy.IsAnyObject());
    copy = empty;
    EXPECT_TRUE(copy.IsAnyObject());

    // A counted copy of the any-object handle is an any-object handle too.
    TQuorvellanObject* counted = any.GetLuaRefCountObject();
    EXPECT_TRUE(counted->IsAnyObject());
    EXPECT_EQ(counted->GetLuaRefCount(), 1);
    counted->LuaDecRef();
}
