// Links: equality and flags.
#include "datastruct/link.h"

#include <gtest/gtest.h>

#include <vector>

// Links compare in two steps: if either side is an any-link, only the any flags count; otherwise
// target, field and parent flag must all match.
TEST(Link, Equality)
{
    const TId target(5, 3);
    TLink anyWithTarget;
    // The arguments are object number, table number, field, parent flag and any flag. This gives
    // an any-link that still holds target (9,2) and field 300, which must not matter when it is
    // compared with a bare any-link.
    anyWithTarget.Serialize(9, 2, 300, false, true);
    struct Case
    {
        const char* what;
        TLink a;
        TLink b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"two any-links", TLink(true), TLink(true), true},
        {"any-links whatever else they hold", TLink(true), anyWithTarget, true},
        {"any-link and plain link without target", TLink(true), TLink(), false},
        {"plain link and any-link", TLink(target, 200, false), anyWithTarget, false},
        {"parent and ordinary link to one target", TLink(target, 200, true),
         TLink(target, 200, false), false},
        {"same target, other field", TLink(target, 200, false), TLink(target, 201, false),
         false},
        {"other target", TLink(target, 200, false), TLink(TId(5, 4), 200, false), false},
        {"same members", TLink(target, 200, true), TLink(target, 200, true), true},
        {"no-target links", TLink(false), TLink(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Each pair is compared both ways round, so a check that looks at the any flag of just one
        // side fails here.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(Link, MembersAndClear)
{
    const TLink empty;
    EXPECT_EQ(empty.GetId(), TId(-1, -1));
    EXPECT_EQ(empty.GetField(), -1);
    EXPECT_FALSE(empty.IsParentLink());
    EXPECT_FALSE(empty.IsAnyLink());

    TLink link;
    link.Serialize(5, 3, 200, true, true);
    EXPECT_TRUE(link.IsParentLink());
    EXPECT_TRUE(link.IsAnyLink());
    EXPECT_EQ(link.GetId(), TId(5, 3));
    EXPECT_EQ(link.GetField(), 200);

    link.Clear();
    // The reset of the field number is checked through this equality alone, since plain links
    // compare their field too.
    EXPECT_EQ(link, TLink());
    EXPECT_FALSE(link.IsParentLink());
    EXPECT_FALSE(link.IsAnyLink());
    EXPECT_EQ(link.GetId(), TId(-1, -1));

    const TLink any(true);
    EXPECT_TRUE(any.IsAnyLink());
    EXPECT_FALSE(any.IsParentLink());
    EXPECT_FALSE(any.GetId().IsSet());
}

#include "datastruct/schema/testschema.h"
#include "recordingwriter.h"

TEST(Link, WrittenForm)
{
    testschema::PrepareTestSchema();
    TRecordingWriter writer;
    // Starts with a target, a field and the parent flag, so anything Clear left behind would show
    // in the written text.
    TLink cleared(TId(4, 1), 128, true);
    cleared.Clear();
    cleared.Serialize(writer, testschema::kRoomFocus);
    // The tag name comes from the field passed in. The link's own field number, 200, does not
    // appear in the text.
    TLink(TId(5, 3), 200, true).Serialize(writer, testschema::kRoomFocus);
    EXPECT_EQ(writer.text,
              "<RoomFocus parentLink=F id=-1 tableId=-1 LinkAny=F/>\n"
              "<RoomFocus parentLink=T id=5 tableId=3 LinkAny=F/>\n");

    TRecordingWriter list;
    EXPECT_TRUE(TLink::Serialize(list, testschema::kRoomItems,
                                 {TLink(TId(1, 1), 128, true), TLink(true)}));
    // An empty list still returns true and writes its opening and closing tags.
    EXPECT_TRUE(TLink::Serialize(list, testschema::kRoomNeighbours, {}));
    EXPECT_EQ(list.text,
              "<RoomItems>\n"
              " <Link parentLink=T id=1 tableId=1 LinkAny=F/>\n"
              " <Link parentLink=F id=-1 tableId=-1 LinkAny=T/>\n"
              "</RoomItems>\n"
              "<RoomNeighbours>\n"
              "</RoomNeighbours>\n");
}
