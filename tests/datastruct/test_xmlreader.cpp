// The XML project reader: the value rules, the walk's errors, versions,
// savegame documents and their old names, the stored forms of the bytes
// (chunked with its size limits, compressed whole, enciphered), the two
// passes, and the limits that protect against damaged or hostile files.
#include "xmltestsupport.h"

#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/table.h"
#include "datastruct/xmlwriter.h"

#include <zlib.h>

#include <climits>
#include <functional>

using namespace testschema;
using namespace xmltest;

namespace
{
// Fixture for reads into the database `db` of the base class. A test wraps its records in a
// project or savegame text and reads it in one of two ways: ReadProject takes the text from
// memory, while WriteTemp followed by ReadFileAs on TempName takes it from a file. The test then
// compares the objects, the tables or the captured log with what the document should give.
class XmlReader : public DatabaseTest
{
protected:
    void TearDown() override
    {
        // The call is static, so what it releases belongs to the reader class and not to this
        // fixture's database. It comes before the base class takes its own state down, so that one
        // test's document does not reach the next.
        TXMLProjectReader::ReleaseKeptDocument();
        DatabaseTest::TearDown();
    }

    // The id must be that of a table the schema has, since the pointer filled by GetTable is
    // dereferenced for the return value.
    TTable& Table(int id)
    {
        TTable* table = nullptr;
        EXPECT_TRUE(db->GetTable(id, &table));
        return *table;
    }
    // Gives the object numbers in the order the table holds them, so comparing the result with a
    // list checks the sorting as well as the content.
    std::vector<int> Numbers(int tableId)
    {
        std::vector<int> numbers;
        TTable& table = Table(tableId);
        for (int i = 0; i < table.GetCount(); ++i)
            numbers.push_back(table.GetObjectAt(static_cast<size_t>(i))->GetId().GetObjectId());
        return numbers;
    }
    // Reads a project holding one room element; the room (number 0).
    TQuorvellanObject ReadRoom(const std::string& room, bool expectOk = true)
    {
        // The text may hold more than one Room element, as long as the one of interest has number
        // 0. A result other than expectOk is recorded with the room's text, and the lookup below
        // still runs.
        EXPECT_EQ(ReadProject(*db, Project(RoomsTable(room))), expectOk) << room;
        TQuorvellanObject found;
        // When no room 0 was read, the object stays empty. Callers that go on to use its fields
        // test IsEmpty first.
        db->GetObjectById(TId(0, kRooms), found, false);
        return found;
    }
    // The name is the same for each call, so a new document replaces the last one. Write the bytes
    // first, then read them through TempName, which names the same file.
    std::string WriteTemp(const std::string& bytes)
    {
        WriteFile(m_dir.Path("doc.bin"), bytes);
        return m_dir.Path("doc.bin");
    }
    wxFileName TempName() const { return m_dir.Name("doc.bin"); }

    TempDir m_dir;
};

// Gives the bytes the holder keeps, not its converted text. The two differ for bytes that are no
// valid UTF-8, where c_str() is empty but the bytes are still there. A holder that is not set
// gives an empty string.
std::string Utf8(const TCharHolder& text)
{
    return text.IsOk() ? std::string(text.mb_str()) : std::string();
}

// The order is x, y, width, height: extents, not the far edges that the document stores. As text,
// a failed comparison shows all four numbers at once.
std::string ReadRectText(const wxRect& r)
{
    return wxString::Format("%d,%d,%d,%d", r.x, r.y, r.width, r.height).utf8_string();
}

// --- the value rules ------------------------------------------------------------------------

struct TScalarCase
{
    // Its name, looked up in TXMLNames, becomes the attribute of the room under test.
    int field;
    // Goes into the attribute unescaped, so a case must write its own references, as the title
    // case does with &amp; and &#65;.
    const char* text;
    std::function<void(const TQuorvellanObject&)> check;
};

TEST_F(XmlReader, AttributeValueRules)
{
    // Each of these three helpers returns a check that holds the expected value by copy, so it can
    // be called long after the helper has returned.
    auto isBool = [](bool v) { return [v](const TQuorvellanObject& r) { EXPECT_EQ(r.GetBool(kRoomFlag), v); }; };
    auto isInt = [](int v) { return [v](const TQuorvellanObject& r) { EXPECT_EQ(r.GetInt(kRoomCount), v); }; };
    auto isFloat = [](float v) {
        return [v](const TQuorvellanObject& r) { EXPECT_FLOAT_EQ(r.GetFloat(kRoomScale), v); };
    };
    // The integer results follow from value * 10 + (character - '0') with no test for digits: "1a"
    // is 10 + 49 = 59, and " 5" is -16 * 10 + 5 = -155. Too large a number wraps at 32 bits, so
    // 4294967297, which is 2^32 + 1, gives 1. Floats take the longest numeric start and are 0
    // without one. A flag is true for a single T or t. Backslashes turn into slashes in a path but
    // stay in a text.
    const std::vector<TScalarCase> cases = {
        {kRoomFlag, "T", isBool(true)},
        {kRoomFlag, "t", isBool(true)},
        {kRoomFlag, "true", isBool(false)},
        {kRoomFlag, "1", isBool(false)},
        {kRoomFlag, "TT", isBool(false)},
        {kRoomFlag, "", isBool(false)},
        {kRoomCount, "12", isInt(12)},
        {kRoomCount, "1a", isInt(59)},
        {kRoomCount, "-", isInt(0)},
        {kRoomCount, "", isInt(0)},
        {kRoomCount, "-2147483648", isInt(INT_MIN)},
        {kRoomCount, "4294967297", isInt(1)},
        {kRoomCount, " 5", isInt(-155)},
        {kRoomScale, "0.5", isFloat(0.5f)},
        {kRoomScale, "1.5abc", isFloat(1.5f)},
        {kRoomScale, "abc", isFloat(0.0f)},
        {kRoomScale, "-1e3", isFloat(-1000.0f)},
        {kRoomTitle, "a\\b &amp; &#65;",
         [](const TQuorvellanObject& r) { EXPECT_EQ(Utf8(*static_cast<TCharHolder*>(r.GetValue(kRoomTitle, eTypeData::String))), "a\\b & A"); }},
        {kRoomMusic, "a\\b\\c.ogg",
         [](const TQuorvellanObject& r) { EXPECT_EQ(r.GetPath(kRoomMusic).GetFullPath(), "a/b/c.ogg"); }},
    };
    for (const TScalarCase& c : cases)
    {
        const std::string room = std::string("<Room id=\"0\" ") + TXMLNames::GetStringUtf8(c.field)
                                 + "=\"" + c.text + "\"/>";
        SCOPED_TRACE(room);
        TQuorvellanObject read = ReadRoom(room);
        // Stops here when the room was not read, as the checks would otherwise ask an empty object
        // for its fields.
        ASSERT_FALSE(read.IsEmpty());
        c.check(read);
        // The next case uses room number 0 again, and a number the table already holds would be
        // refused.
        db->NewGame();
    }
}

struct TElementCase
{
    const char* what;
    // Placed between the tags of a room that has no attribute but its number. A case can repeat a
    // field's element to show what the second reading leaves of the first.
    std::string children;
    std::function<void(const TQuorvellanObject&)> check;
};

TEST_F(XmlReader, ElementValueRules)
{
    // Rects are stored by their edges, and the far edge is inside: width is right - left + 1. So
    // left 10 and right 10 give 1, top 20 and bottom 29 give 10, and right 9 with left 10 gives 0.
    // Where the far edges are missing, the 5 by 5 extent from the first element (edges 1 to 5)
    // stays, while the origin moves to 10,20.
    const std::vector<TElementCase> cases = {
        {"a point's missing coordinate is -1", "<RoomEntry x=\"5\"/>",
         [](const TQuorvellanObject& r) { EXPECT_EQ(r.GetPoint(kRoomEntry), wxPoint(5, -1)); }},
        {"a rect of width 1 keeps its width",
         "<RoomBounds left=\"10\" top=\"20\" right=\"10\" bottom=\"29\"/>",
         [](const TQuorvellanObject& r) { EXPECT_EQ(ReadRectText(r.GetRect(kRoomBounds)), "10,20,1,10"); }},
        {"a far edge one before the origin is an extent of 0",
         "<RoomBounds left=\"1\" top=\"1\" right=\"5\" bottom=\"5\"/>"
         "<RoomBounds left=\"10\" top=\"20\" right=\"9\" bottom=\"19\"/>",
         [](const TQuorvellanObject& r) { EXPECT_EQ(ReadRectText(r.GetRect(kRoomBounds)), "10,20,0,0"); }},
        {"a missing far edge keeps the extent the field had",
         "<RoomBounds left=\"1\" top=\"1\" right=\"5\" bottom=\"5\"/>"
         "<RoomBounds left=\"10\" top=\"20\"/>",
         [](const TQuorvellanObject& r) { EXPECT_EQ(ReadRectText(r.GetRect(kRoomBounds)), "10,20,5,5"); }},
        {"every child of a rect list is an item; a far edge before the origin is width 0",
         "<RoomAreas><rect left=\"10\" right=\"10\" top=\"0\" bottom=\"-1\"/><point left=\"1\" "
         "right=\"0\"/></RoomAreas>",
         [](const TQuorvellanObject& r) {
             std::vector<wxRect> areas;
             r.GetRects(kRoomAreas, areas);
             ASSERT_EQ(areas.size(), 2u);
             EXPECT_EQ(ReadRectText(areas[0]), "10,0,1,0");
             // The item is a point element with no top or bottom, yet it counts as a rect. Its
             // width is 0 - 1 + 1 = 0, and the coordinates it lacks are 0, unlike those of a
             // point, which are -1.
             EXPECT_EQ(ReadRectText(areas[1]), "1,0,0,0");
         }},
        {"an int item without its attribute adds nothing",
         "<RoomNumbers><int int=\"1\"/><int/><x int=\"3\"/><int integer=\"4\"/></RoomNumbers>",
         [](const TQuorvellanObject& r) {
             std::vector<int> numbers;
             r.GetInts(kRoomNumbers, numbers);
             // The attribute's name decides, not the element's: <x int="3"/> counts, while <int/>
             // and <int integer="4"/> are passed over and leave no gap or zero in the list.
             EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
         }},
        {"float items", "<RoomFactors><float float=\"0.5\"/><float/><x float=\"2x\"/></RoomFactors>",
         [](const TQuorvellanObject& r) {
             std::vector<float> factors;
             r.GetFloats(kRoomFactors, factors);
             // The item "2x" is read like a float attribute, up to the first character that is no
             // part of a number.
             EXPECT_EQ(factors, (std::vector<float>{0.5f, 2.0f}));
         }},
        {"text items come from a text attribute only; paths get slashes",
         "<RoomTexts><text text=\"a&amp;b\"/><path path=\"p\"/><text text=\"x\\y\"/></RoomTexts>"
         "<RoomFiles><text text=\"x\\y\"/><path path=\"q\"/></RoomFiles>",
         [](const TQuorvellanObject& r) {
             std::vector<TCharHolder> texts, files;
             r.GetStrings(kRoomTexts, texts);
             r.GetPaths(kRoomFiles, files);
             ASSERT_EQ(texts.size(), 2u);
             EXPECT_EQ(Utf8(texts[0]), "a&b");
             EXPECT_EQ(Utf8(texts[1]), "x\\y");
             // A path list looks for the text attribute as well, so the item with path="q" is
             // dropped. The backslash is turned here, while the same text in RoomTexts keeps it.
             ASSERT_EQ(files.size(), 1u);
             EXPECT_EQ(Utf8(files[0]), "x/y");
         }},
        {"point items", "<RoomPoints><point x=\"1\"/><point x=\"2\" y=\"3\"/></RoomPoints>",
         [](const TQuorvellanObject& r) {
             std::vector<wxPoint> points;
             r.GetPoints(kRoomPoints, points);
             EXPECT_EQ(points, (std::vector<wxPoint>{wxPoint(1, -1), wxPoint(2, 3)}));
         }},
        {"items whose attributes change order, repeat or are unknown: the first of each name counts",
         "<RoomPoints><point x=\"1\" y=\"2\"/><point x=\"3\" y=\"4\"/><point y=\"5\" x=\"6\"/>"
         "<point x=\"7\" x=\"8\" y=\"9\"/><point x=\"10\" z=\"0\" y=\"11\"/><point x=\"12\" y=\"13\"/>"
         "<point y=\"14\"/><point x=\"15\" y=\"16\"/><point x=\"17\"/></RoomPoints>"
         "<RoomNeighbours><Link id=\"1\" tableId=\"0\"/><Link tableId=\"1\" id=\"2\"/>"
         "<Link id=\"3\" id=\"4\" tableId=\"0\"/><Link id=\"5\" tableId=\"1\"/></RoomNeighbours>",
         [](const TQuorvellanObject& r) {
             std::vector<wxPoint> points;
             r.GetPoints(kRoomPoints, points);
             // Regular items stand between the irregular ones, so the list also shows that an odd
             // item does not disturb the reading of the next. Of x="7" x="8" the 7 is taken, the
             // unknown z is skipped, and the item with y alone gets x = -1.
             EXPECT_EQ(points, (std::vector<wxPoint>{wxPoint(1, 2), wxPoint(3, 4), wxPoint(6, 5), wxPoint(7, 9),
                                                     wxPoint(10, 11), wxPoint(12, 13), wxPoint(-1, 14),
                                                     wxPoint(15, 16), wxPoint(17, -1)}));
             // The cast is not checked, so the type named in the GetValue call and the type of the
             // cast must agree: Links goes with a vector of TLink, Link with a single TLink.
             const auto& links = *static_cast<std::vector<TLink>*>(r.GetValue(kRoomNeighbours, eTypeData::Links));
             ASSERT_EQ(links.size(), 4u);
             EXPECT_EQ(links[0].GetId(), TId(1, kRooms));
             EXPECT_EQ(links[1].GetId(), TId(2, kItems));
             EXPECT_EQ(links[2].GetId(), TId(3, kRooms));
             EXPECT_EQ(links[3].GetId(), TId(5, kItems));
         }},
        {"a sprite: name, path with slashes, colour key, position; pause missing is 0",
         "<RoomBackground name=\"n\" path=\"a\\b.png\" Transparency=\"1\" TranspColor=\"-1\">"
         "<position x=\"3\" y=\"4\"/><cutting/></RoomBackground>",
         [](const TQuorvellanObject& r) {
             const TSprite& s = r.GetSprite(kRoomBackground);
             EXPECT_EQ(s.GetName(), "n");
             EXPECT_EQ(s.GetPath().GetFullPath(), "a/b.png");
             // Transparency is stored as a number: 1 is the colour key here, 2 is alpha in the
             // next case, and a sprite without the attribute is undefined. In colour-key mode a
             // colour of -1 is kept as it is.
             EXPECT_EQ(s.GetTransparency(), eTransparencyColorKey);
             EXPECT_EQ(s.GetTransparentColor(), -1);
             EXPECT_EQ(s.GetPosition(), wxPoint(3, 4));
             EXPECT_EQ(s.GetPause(), 0);
         }},
        {"a sprite list; the colour is kept in colour-key mode only",
         "<RoomFrames><sprite path=\"a.png\" Transparency=\"2\" TranspColor=\"5\" pause=\"9\">"
         "<position x=\"1\" y=\"2\"/></sprite><sprite path=\"b.png\"/></RoomFrames>",
         [](const TQuorvellanObject& r) {
             std::vector<TSprite> frames;
             r.GetSprites(kRoomFrames, frames);
             ASSERT_EQ(frames.size(), 2u);
             EXPECT_EQ(frames[0].GetTransparency(), eTransparencyAlpha);
             // The document says TranspColor="5", but this sprite is in alpha mode, so the colour
             // is dropped and reads as 0.
             EXPECT_EQ(frames[0].GetTransparentColor(), 0);
             EXPECT_EQ(frames[0].GetPause(), 9);
             EXPECT_EQ(frames[0].GetPosition(), wxPoint(1, 2));
             EXPECT_EQ(frames[1].GetTransparency(), eTransparencyUndefined);
         }},
        {"links: a plain link, a list with any-object links",
         "<RoomFocus id=\"3\" tableId=\"1\" parentLink=\"F\" LinkAny=\"F\"/>"
         "<RoomNeighbours><Link id=\"0\" tableId=\"0\"/><x id=\"7\" tableId=\"0\" LinkAny=\"T\"/>"
         "</RoomNeighbours>",
         [](const TQuorvellanObject& r) {
             const TLink& focus = *static_cast<TLink*>(r.GetValue(kRoomFocus, eTypeData::Link));
             EXPECT_EQ(focus.GetId(), TId(3, kItems));
             // The field of a link is not in the text. It is the field whose element the link was
             // read from, for a single link as well as for the items of a list.
             EXPECT_EQ(focus.GetField(), kRoomFocus);
             const auto& links = *static_cast<std::vector<TLink>*>(r.GetValue(kRoomNeighbours, eTypeData::Links));
             ASSERT_EQ(links.size(), 2u);
             EXPECT_EQ(links[0].GetId(), TId(0, kRooms));
             EXPECT_EQ(links[0].GetField(), kRoomNeighbours);
             EXPECT_TRUE(links[1].IsAnyLink());
         }},
    };
    for (const TElementCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TQuorvellanObject read = ReadRoom("<Room id=\"0\">" + c.children + "</Room>");
        ASSERT_FALSE(read.IsEmpty());
        c.check(read);
        db->NewGame();
    }
}

// A text of a game file that is no well-formed UTF-8 is read as the bytes it
// is, whatever makes it so: a code beyond U+10FFFF (F4 BE A9 BE), a
// surrogate (as bytes, or as the reference &#xD800;, which the parser writes
// as those bytes), an overlong form, or a stray FF. Its text is empty, the
// read says what it says for FF, the project written out holds the bytes
// again, and the document's text form is refused with the same error.
TEST_F(XmlReader, TextsThatAreNoUtf8AreReadAsTheirBytes)
{
    struct TCase
    {
        const char* what;
        std::string written;
        std::string bytes;
    };
    const TCase cases[] = {
        {"FF", "\xFF", "\xFF"},
        {"beyond U+10FFFF", "\xF4\xBE\xA9\xBE", "\xF4\xBE\xA9\xBE"},
        {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"surrogate reference", "&#xD800;", "\xED\xA0\x80"},
        {"overlong NUL", "\xE0\x80\x80", "\xE0\x80\x80"},
    };
    // The records of the first case, FF, are those of every case.
    std::vector<std::string> readRecords, textRecords;
    for (const TCase& c : cases)
    {
        // The first case fills the two lists of log records and the later ones are compared with
        // them. It must therefore stay first, and no message may depend on which bytes were at
        // fault.
        const bool first = &c == &cases[0];
        SCOPED_TRACE(c.what);
        // Valid letters on both sides show that the text is kept or refused as a whole, not cut at
        // the bad byte.
        const std::string text = "a" + c.written + "b";
        const std::string bytes = "a" + c.bytes + "b";
        // The same text goes to four places that are stored differently: the record's name, a
        // string field, a path field and an item of a text list. The count of 4 in the written
        // project rests on this.
        WriteTemp(Project(RoomsTable("<Room id=\"0\" name=\"" + text + "\" RoomTitle=\"" + text + "\" RoomMusic=\"" +
                                     text + "\"><RoomTexts><text text=\"" + text + "\"/></RoomTexts></Room>")));
        TLogCapture capture;
        ASSERT_TRUE(ReadFileAs(*db, TempName(), 0, "", false, eLoadingTypeComplete));
        TQuorvellanObject room;
        ASSERT_TRUE(db->GetObjectById(TId(0, kRooms), room, false));
        std::vector<TCharHolder> texts;
        ASSERT_EQ(room.GetStrings(kRoomTexts, texts), 1);
        for (const TCharHolder* held :
             {&room.GetName(), static_cast<const TCharHolder*>(room.GetValue(kRoomTitle, eTypeData::String)),
              static_cast<const TCharHolder*>(room.GetValue(kRoomMusic, eTypeData::Path)),
              static_cast<const TCharHolder*>(&texts[0])})
        {
            EXPECT_EQ(Utf8(*held), bytes);
            // The bytes are held, but their conversion to text fails and gives nothing. Code that
            // asks for the text sees an empty one, while the writer can still put out the bytes.
            EXPECT_TRUE(held->c_str().empty());
        }
        EXPECT_TRUE(room.GetStr(kRoomTitle).empty());
        EXPECT_TRUE(room.GetPath(kRoomMusic).GetFullPath().empty());
        if (first)
            readRecords = RecordLines(capture);
        EXPECT_EQ(RecordLines(capture), readRecords);

        // Written out, every one of the four texts is there whole.
        TXMLStringWriter writer;
        // The buffer is complete once FinishWrite has succeeded, and FinishWrite is called only
        // when SaveData did. The bytes are looked at after both.
        ASSERT_TRUE(db->SaveData(writer, nullptr) && writer.FinishWrite());
        const std::string written(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
        size_t count = 0;
        for (size_t at = written.find(bytes); at != std::string::npos; at = written.find(bytes, at + 1))
            ++count;
        EXPECT_EQ(count, 4u) << written;
        // Drops the records of the read, so that those compared below come from the attempt to
        // make the text form alone.
        capture.Clear();
        EXPECT_TRUE(db->SaveDataGameToString().empty());
        if (first)
            textRecords = RecordLines(capture);
        EXPECT_EQ(RecordLines(capture), textRecords);
        EXPECT_TRUE(capture.Has(eLogError, "The project document holds text that is not valid UTF-8."));
        db->NewGame();
    }

    // A reference to a code beyond U+10FFFF is a parse error, as any other
    // broken reference is; so is one to character 0 (the parser would write
    // it as a NUL byte, which no XML text holds), in whatever digits it
    // comes, 2^64 among them.
    for (const char* reference : {"&#x13EA7E;", "&#1305214;", "&#x110000;", "&#xZ;", "&#0;", "&#x00;", "&#;",
                                  "&#x;", "&#18446744073709551616;"})
    {
        // The first two references are one code, hexadecimal 13EA7E being 1305214, and it is the
        // code that F4 BE A9 BE spells in the cases above: accepted as bytes, refused as a
        // reference. 110000 is the first code past the limit, and 2^64 would wrap to 0 in a 64-bit
        // number.
        SCOPED_TRACE(reference);
        WriteTemp(Project(RoomsTable(std::string("<Room id=\"0\" RoomTitle=\"a") + reference + "b\"/>")));
        TLogCapture capture;
        EXPECT_FALSE(ReadFileAs(*db, TempName(), 0, "", false, eLoadingTypeComplete));
        EXPECT_TRUE(capture.Has(eLogError, "Failed to read buffer of project file. File is corrupt. Error: "));
        // Parsing fails before the walk over the records begins, so the room is not created, not
        // even without its title.
        EXPECT_EQ(db->GetListSize(kRooms), 0);
        db->NewGame();
    }
}

TEST_F(XmlReader, LinksEnterTheIndexOrThePendingParentLinks)
{
    TLogCapture capture;
    // Four links are read: a plain one to item 3, a parent link to item 4 and two with number -1,
    // which point nowhere. Item 3 does not exist in the project, and its link is indexed all the
    // same.
    ASSERT_FALSE(ReadRoom("<Room id=\"0\"><RoomFocus id=\"3\" tableId=\"1\"/><RoomItems>"
                         "<Link parentLink=\"T\" id=\"4\" tableId=\"1\"/></RoomItems>"
                         "<RoomNeighbours><Link id=\"-1\" tableId=\"-1\"/></RoomNeighbours></Room>"
                         "<Room id=\"1\"><RoomFocus id=\"-1\" tableId=\"-1\"/></Room>")
                     .IsEmpty());
    // Only real targets of plain links are indexed; the parent link waits
    // for the parent set-up of the load.
    ASSERT_EQ(db->GetLinkIndex().size(), 1u);
    EXPECT_EQ(db->GetLinkIndex()[0], TLinkRef(TId(0, kRooms), TId(3, kItems), kRoomFocus));
    // The parent link holds just the number of its target, so the item can be created after the
    // read. It must exist before SetupParents, which finds it by that number and gives it the room
    // as its parent.
    TQuorvellanObject item = db->CreateObjectWithId(kItems, TId(4, kItems), 0);
    db->SetupParents();
    EXPECT_EQ(item.GetParentId(), TId(0, kRooms));
    EXPECT_EQ(item.GetParentField(), kRoomItems);
}

TEST_F(XmlReader, AFieldEndsWithItsRecord)
{
    // An item named like its record ends the record while the field is
    // still open. The field goes with the record; nothing read later lands
    // in it.
    TLogCapture capture;
    // The inner TestGame closes the game record while GameRooms is open. The room then brings a
    // GameRooms element of its own, with a parent link inside. If the first field were still open,
    // that link would end up in the game's list.
    ASSERT_TRUE(ReadProject(*db, Project("<TestGame><GameRooms><TestGame/></GameRooms></TestGame>"
                                         + RoomsTable("<Room id=\"0\"><GameRooms><Link id=\"5\" "
                                                      "tableId=\"0\" parentLink=\"T\"/></GameRooms>"
                                                      "</Room>"))));
    EXPECT_EQ(db->GetGame().GetLinksListSize(kGameRooms), 0);
    TQuorvellanObject room;
    ASSERT_TRUE(db->GetObjectById(TId(0, kRooms), room, false));
    db->SetupParents();
    EXPECT_FALSE(room.GetParentId().IsSet());
}

TEST_F(XmlReader, UnknownFieldsAreReportedAndIgnored)
{
    TLogCapture capture;
    TQuorvellanObject read = ReadRoom("<Room id=\"0\" ItemWeight=\"5\" Nonsense=\"1\" RoomCount=\"2\">"
                                      "<PartSize x=\"1\"/></Room>");
    EXPECT_EQ(read.GetInt(kRoomCount), 2);
    // One warning each for the attributes ItemWeight and Nonsense and for the element PartSize.
    // None of them fails the read, and RoomCount, which stands after two of them, still gets its
    // value.
    EXPECT_EQ(capture.Count(eLogWarning, "Tried to access invalid field."), 3);
    EXPECT_TRUE(capture.Has(eLogWarning, "Field ItemWeight (id: 135) does not exist in table Room"));
}

TEST_F(XmlReader, AFieldOfOneTableStaysUnknownToAnotherReadInTurn)
{
    // The same field name on the records of two tables, read in turn: the
    // table that has the field reads it every time, the other warns about
    // it every time.
    std::string rooms;
    std::string items;
    for (int i = 0; i < 3; ++i)
    {
        rooms += "<Room id=\"" + std::to_string(i) + "\" ItemWeight=\"7\" RoomCount=\"" + std::to_string(i)
                 + "\"/>";
        items += "<Item id=\"" + std::to_string(i) + "\" ItemWeight=\"" + std::to_string(10 + i) + "\"/>";
    }
    // The tables come in the order rooms, items, rooms, so the name ItemWeight is looked up for a
    // table without it, then for one with it, then again for one without. Anything remembered
    // about a name must therefore be kept per table. The expected 4 warnings are three from the
    // first rooms and one from room 3.
    const std::string tables = RoomsTable(rooms) + "<Items tableId=\"1\">" + items + "</Items>"
                               + RoomsTable("<Room id=\"3\" ItemWeight=\"8\"/>");
    TLogCapture capture;
    ASSERT_TRUE(ReadProject(*db, Project(tables)));
    EXPECT_EQ(capture.Count(eLogWarning, "Field ItemWeight (id: 135) does not exist in table Room"), 4);
    for (int i = 0; i < 3; ++i)
    {
        TQuorvellanObject item;
        ASSERT_TRUE(db->GetObjectById(TId(i, kItems), item, false));
        EXPECT_EQ(item.GetInt(kItemWeight), 10 + i);
        TQuorvellanObject room;
        ASSERT_TRUE(db->GetObjectById(TId(i, kRooms), room, false));
        EXPECT_EQ(room.GetInt(kRoomCount), i);
    }
}

// --- documents and their errors ------------------------------------------------------------------

TEST_F(XmlReader, EmptyDocumentsAreRefusedAndChangeNothing)
{
    // The database holds data beforehand, so the dumps show that a refused document does not clear
    // what was loaded.
    FillEveryValueType(*db);
    const std::string before = Dump(*db);
    for (const std::string& text : {std::string(), std::string("<?xml version=\"1.0\"?>\r\n"),
                                   std::string("\xEF\xBB\xBF<!-- nothing -->  ")})
    {
        WriteTemp(text);
        // A value that no document here could supply. It must still be there after the read,
        // because a document without a root has no version to report.
        int version = -99;
        TLogCapture capture;
        EXPECT_FALSE(ReadFileAs(*db, TempName(), 0, "", false, eLoadingTypeComplete, &version));
        EXPECT_TRUE(capture.Has(eLogError, "The document has no root element."));
        EXPECT_EQ(version, -99);
        EXPECT_EQ(Dump(*db), before);
    }
}

struct TErrorCase
{
    const char* what;
    std::string document;
    // Tells the reader which kind of root to expect. With true, a project's root is refused in
    // favour of SaveGame.
    bool saveGame;
    // Each of these must be in the log, in any order. Other errors may be there too, so a case can
    // name just those it is about.
    std::vector<std::string> errors;
};

TEST_F(XmlReader, WalkErrorsFailTheRead)
{
    // Some messages need a key. In the table without tableId, -2 is the missing number and 0 the
    // number of the rooms table. Text between elements is a node without a name, hence the empty
    // tag before the full stop. The ids in brackets are those of the name table and change with
    // it.
    const std::vector<TErrorCase> cases = {
        {"a project read as a savegame", Project(""), true,
         {"Error reading project file. Expected tag SaveGame but found TestProject"}},
        {"no version", "<TestProject><TestGame/></TestProject>", false,
         {"Error reading project file. Missing file version.",
          "Error reading project file. Expected tag TestProject but found TestGame"}},
        {"a table element that names no table", Project("<Items2 tableId=\"1\"/>"), false,
         {"Error reading project file. Failed to get table Items2 (identifier -2)."}},
        {"a table without tableId", Project("<Rooms/>"), false,
         {"Error reading project file. Table eRooms has invalid identifier. Expected identifier -2 "
          "but found 0."}},
        {"an unknown element", Project(RoomsTable("<Room id=\"0\"><Bogus/></Room><Room id=\"1\"/>")),
         false, {"Error reading project file. Found unknown tag: Bogus."}},
        {"old savegame names in a project", Project("<TextsSave tableId=\"24\"/>"), false,
         {"Error reading project file. Found unknown tag: TextsSave."}},
        {"text between elements", Project(RoomsTable("<Room id=\"0\">text</Room>")), false,
         {"Error reading project file. Found unknown tag: ."}},
        {"a sprite with a foreign child",
         Project(RoomsTable("<Room id=\"0\"><RoomBackground><Room/></RoomBackground></Room>")), false,
         {"Error reading project file. Failed to read sprite. Expected tag position but found Room."}},
        {"a sprite with a transparent child",
         Project(RoomsTable("<Room id=\"0\"><RoomBackground><transparent/></RoomBackground></Room>")),
         false,
         {"Error reading project file. Found invalid end tag. Excepted position (id: 8) or "
          "RoomBackground (id: 126) but found transparent (id: 10)."}},
    };
    for (const TErrorCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A failed read can leave the records it had finished before the error, so each case
        // starts from an empty game.
        db->NewGame();
        WriteTemp(c.document);
        TLogCapture capture;
        EXPECT_FALSE(ReadFileAs(*db, TempName(), 0, "", c.saveGame, eLoadingTypeComplete));
        for (const std::string& error : c.errors)
            EXPECT_TRUE(capture.Has(eLogError, wxString::FromUTF8(error))) << error;
    }
}

TEST_F(XmlReader, AnUnknownElementEndsItsLevel)
{
    TLogCapture capture;
    EXPECT_FALSE(ReadProject(*db, Project(RoomsTable("<Room id=\"0\"/><Bogus/><Room id=\"1\"/>")
                                          + "<Items tableId=\"1\"><Item id=\"0\"/></Items>")));
    // The unknown element was taken as a record (and refused: it has no
    // number) before its end revealed it; nothing after it was read.
    EXPECT_TRUE(capture.Has(eLogError, "Record Bogus of table eRooms has no object number."));
    // Room 0 was complete before the error and stays. Room 1, on the same level, and the whole
    // items table after it are skipped.
    EXPECT_EQ(Numbers(kRooms), (std::vector<int>{0}));
    EXPECT_EQ(db->GetListSize(kItems), 0);
}

TEST_F(XmlReader, ParseErrorsShowAShortExcerpt)
{
    // The long tail makes the rest of the document far larger than a message should be. The length
    // test below fails if the excerpt is not cut.
    const std::string garbage = Project(RoomsTable("<Room id=\"0\" <<<" + std::string(10000, 'z')));
    WriteTemp(garbage);
    TLogCapture capture;
    EXPECT_FALSE(ReadFileAs(*db, TempName(), 0, "", false, eLoadingTypeComplete));
    ASSERT_EQ(capture.Count(eLogError), 1);
    const wxString message = capture.Records()[0].message;
    EXPECT_TRUE(message.StartsWith("Failed to read buffer of project file. File is corrupt. Error: "));
    // In the excerpt the equals sign and the closing quote of id="0" show as question marks, while
    // the opening quote is unchanged.
    EXPECT_NE(message.Find("Position:  id?\"0? <<<zzzz"), wxNOT_FOUND) << message;
    EXPECT_LT(message.length(), 160u);

    capture.Clear();
    // ReadProject hands over text from memory, and the message then speaks of the clipboard where
    // a file read speaks of the project file.
    EXPECT_FALSE(ReadProject(*db, "<a>\x01\x02<b"));
    EXPECT_TRUE(capture.Has(eLogError, "Failed to read buffer from clipboard. Error: "));
}

TEST_F(XmlReader, DeeplyNestedDocumentsAreRefusedBeforeParsing)
{
    // The quote is part of the element's name. A scan that took it for the start of a value would
    // run on to the next quote, miss elements and find too little depth. With 200000 levels, the
    // document has to be turned down by the depth check and not by the parser.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a\">";
    TLogCapture capture;
    EXPECT_FALSE(ReadProject(*db, deep));
    EXPECT_TRUE(capture.Has(eLogError, "nested more than 32 levels deep"));
}

struct TDepthCase
{
    const char* text;
    int depth;
};

TEST_F(XmlReader, NestingDepthFollowsTheParsersGrammar)
{
    // The depth is the largest number of elements open at once, and one that closes itself does
    // not count: <a/> is 0 and <a><b/></a> is 1. End tags take a level off, so <a></a><b><c> is 2.
    // Markup inside values, comments, CDATA, instructions and the DOCTYPE opens nothing.
    const std::vector<TDepthCase> cases = {
        {"", 0},
        {"<a/>", 0},
        {"<a><b/></a>", 1},
        {"<a><b><c/></b></a>", 2},
        {"<a\"><a\"><a\">", 3},  // names may hold quotes
        {"<a x='>' y=\"<b>\"><c/></a>", 1},
        {"<a><!-- <b><c> --><![CDATA[<d><e>]]><?pi <f>?></a>", 1},
        {"<!DOCTYPE x [<!ELEMENT a (b)> [<nested>]]><a><b>", 2},
        {"<a>text > more<b>x</b></a>", 2},
        {"<a></a><b><c>", 2},
        {"<a><b></ b ><c>", 2},
        {"<a><b x=1><c><d>", 1},  // the parser stops at the unquoted value
    };
    // The limit of 100 lies above every depth in the list, so the scan is not cut short and gives
    // the real depth.
    for (const TDepthCase& c : cases)
        EXPECT_EQ(TXMLDocument::NestingDepth(c.text, 100), c.depth) << c.text;
    // With a limit of 2 the scan stops at the first level beyond it. The result is 3 and not the
    // full 5, which is enough to refuse the document.
    EXPECT_EQ(TXMLDocument::NestingDepth("<a><a><a><a><a>", 2), 3);
}

// --- versions ------------------------------------------------------------------------------------

TEST_F(XmlReader, OtherVersionsRebuildTheSchemaBeforeAnyRecord)
{
    WriteTemp(Project(RoomsTable("<Room id=\"0\" RoomOldLabel=\"old\" RoomCount=\"4\"/>"), 100));
    int version = -1;
    TLogCapture capture;
    ASSERT_TRUE(ReadFileAs(*db, TempName(), 0, "", false, eLoadingTypeComplete, &version));
    EXPECT_EQ(version, 100);
    EXPECT_EQ(RoomGroup().GetFileVersion(), 100);
    // The old label is a field in version 100. Had the schema been rebuilt after the records were
    // read, the label would have been reported as unknown.
    EXPECT_FALSE(capture.Has(eLogWarning, "invalid field"));
    EXPECT_EQ(db->GetProjectType(), 1);
    EXPECT_EQ(db->GetRevision(), 2);

    // The field of the old version went to the record's temporary block.
    TQuorvellanObject room;
    ASSERT_TRUE(db->GetObjectById(TId(0, kRooms), room, false));
    EXPECT_EQ(room.GetInt(kRoomCount), 4);
    const TTypeData& old = RoomGroup().GetTypeData(kRoomOldLabel);
    // The lookup in the next line goes through this type data to the record's block, so the field
    // must be known to be a temporary one first.
    ASSERT_TRUE(old.IsTempType());
    EXPECT_EQ(Utf8(*TData::GetRefString(room.GetDataGroup()->GetData(old))), "old");
    // The old label has been checked, so the temporary data can go. The schema must be back at the
    // current version for the second read, which is to show that it stays as it is.
    db->InitWithVersion(kCurrentVersion);
    db->RemoveTempData();

    // The current version leaves the schema alone.
    WriteTemp(Project(RoomsTable("<Room id=\"0\"/>")));
    db->NewGame();
    ASSERT_TRUE(ReadFileAs(*db, TempName(), 0, "", false, eLoadingTypeComplete, &version));
    EXPECT_EQ(version, kCurrentVersion);
    EXPECT_EQ(RoomGroup().GetFileVersion(), kCurrentVersion);
}

// --- records -----------------------------------------------------------------------------------

TEST_F(XmlReader, RecordsInAnyOrderStaySortedAndARepeatedNumberIsRefused)
{
    TLogCapture capture;
    // The second room 5 is refused with its attributes and its RoomEntry child, but the read goes
    // on to room 3 and succeeds.
    ASSERT_TRUE(ReadProject(*db, Project(RoomsTable(
                                     "<Room id=\"5\" name=\"five\" RoomCount=\"5\"/><Room id=\"2\"/>"
                                     "<Room id=\"5\" name=\"again\" RoomCount=\"6\"><RoomEntry x=\"1\" y=\"1\"/>"
                                     "</Room><Room id=\"3\" order=\"7\" lastModified=\"9\"/>"))));
    EXPECT_EQ(Numbers(kRooms), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(capture.Count(eLogError, "already holds object 5"), 1);
    TQuorvellanObject five, three;
    ASSERT_TRUE(db->GetObjectById(TId(5, kRooms), five, false));
    EXPECT_EQ(five.GetName(), TCharHolder("five"));
    EXPECT_EQ(five.GetInt(kRoomCount), 5);
    // The default, not the 1,1 of the refused record: its child element must not reach the room
    // that already has the number.
    EXPECT_EQ(five.GetPoint(kRoomEntry), wxPoint(0, 0));
    ASSERT_TRUE(db->GetObjectById(TId(3, kRooms), three, false));
    EXPECT_EQ(three.GetOrder(), 7);
    EXPECT_EQ(three.GetLastModified(), 9);
    // One more than the highest number read, wherever in the document that stood. An object
    // created afterwards takes it and cannot clash with a loaded one.
    EXPECT_EQ(Table(kRooms).GetNextId(), 6);
    EXPECT_EQ(db->CreateObject(kRooms, TQuorvellanObject(), -1).GetId().GetObjectId(), 6);
}

TEST_F(XmlReader, LoadedRecordsArePlacedByNumber)
{
    TTable& rooms = Table(kRooms);
    // The order covers each kind of place: 9 goes to the end, 1 to the front, 6 between 4 and 9,
    // and the negative number before all others.
    for (int number : {4, 9, 1, 6, -3})
    {
        TQuorvellanObject* record = rooms.CreateObjectLoad(number);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetId(), TId(number, kRooms));
    }
    EXPECT_EQ(Numbers(kRooms), (std::vector<int>{-3, 1, 4, 6, 9}));
    TLogCapture capture;
    // One repeated number lies inside the table and the other is its last, so both the search and
    // the path for adding at the end have to notice it. A refusal gives a null pointer and leaves
    // the count at 5.
    EXPECT_EQ(rooms.CreateObjectLoad(6), nullptr);
    EXPECT_EQ(rooms.CreateObjectLoad(9), nullptr);
    EXPECT_EQ(capture.Count(eLogError, "Table Rooms (id: 0) already holds object"), 2);
    EXPECT_EQ(rooms.GetCount(), 5);
    EXPECT_EQ(rooms.GetObject(TId(6, kRooms))->GetId().GetObjectId(), 6);
}

TEST_F(XmlReader, GameRecordTakesItsFieldsAndName)
{
    ASSERT_TRUE(ReadProject(*db, Project("<TestGame name=\"G &amp; G\" id=\"9\" order=\"9\" "
                                         "lastModified=\"4\" GameTitle=\"Title\" GameVolume=\"3\"/>")));
    TQuorvellanObject game = db->GetGame();
    EXPECT_EQ(game.GetStr(kGameTitle), "Title");
    EXPECT_EQ(game.GetInt(kGameVolume), 3);
    EXPECT_EQ(game.GetName(), TCharHolder("G & G"));
    // The document's id and order of 9 are ignored, as the game object keeps its fixed place. Name
    // and lastModified are taken from it.
    EXPECT_EQ(game.GetId(), TId(1, -1));
    EXPECT_EQ(game.GetOrder(), 1);
    EXPECT_EQ(game.GetLastModified(), 4);
}

// --- savegames -------------------------------------------------------------------------------------

// A database whose active table has the number of the active texts of a
// game, so that the old savegame names apply.
class TLegacyDatabase : public TQuorvellan
{
public:
    static constexpr int kActiveTexts = 24;
    TLegacyDatabase() : TQuorvellan(GameGroup(), kCurrentVersion)
    {
        // Table numbers serve as positions, so 25 places are needed for number 24. Just two of
        // them get a table below.
        CreateTables(kActiveTexts + 1);
        AddTable(kNameRooms, kRooms, "eRooms", "Room", "Rooms", RoomGroup(), -1, false);
        AddTable(kNameRunningRooms, kActiveTexts, "eActiveTexts", "ActiveText", "ActiveTexts",
                 RunningRoomGroup(), kRunningRoomData, false);
        // Comes after both tables have been added, so that the new game starts with them in place.
        NewGame();
    }
    void InitWithVersion(int fileVersion) override { BuildSchema(fileVersion); }
};

TEST_F(XmlReader, OldSavegameNamesFillTheActiveTable)
{
    TLegacyDatabase legacy;
    // The old names stand for the table and its records, while the fields inside carry their
    // present names. The table number 24 is the one the active table has here.
    const std::string document = SaveGame(
        "<TextsSave tableId=\"24\"><TextSave id=\"3\" RunningRoomTime=\"42\">"
        "<RunningRoomData id=\"0\" tableId=\"0\"/></TextSave>"
        "<TextSave id=\"4\" RunningRoomTime=\"43\"/></TextsSave>");
    WriteTemp(document);
    ASSERT_TRUE(ReadFileAs(legacy, TempName(), 0, "", true, eLoadingTypeComplete));
    TTable* texts = nullptr;
    ASSERT_TRUE(legacy.GetTable(TLegacyDatabase::kActiveTexts, &texts));
    // Both records are created by the read, though the new game had none. This differs from the
    // rooms in the next test, where a savegame does not add records.
    ASSERT_EQ(texts->GetCount(), 2);
    EXPECT_EQ(texts->GetObjectAt(0)->GetInt(kRunningRoomTime), 42);
    const TLink* data =
        static_cast<TLink*>(texts->GetObjectAt(0)->GetValue(kRunningRoomData, eTypeData::Link));
    EXPECT_EQ(data->GetId(), TId(0, kRooms));
    EXPECT_EQ(texts->GetObjectAt(1)->GetId(), TId(4, TLegacyDatabase::kActiveTexts));
}

TEST_F(XmlReader, SavegamesSetOnlySavegameFieldsOfExistingRecords)
{
    TQuorvellanObject hall = Room();
    hall.SetName("Hall");
    hall.SetValue(kRoomCount, 7, eSendEventNever);
    // The lamp becomes item 0 and the rope item 1. The hall's focus is set to the lamp, while the
    // savegame below names item 1, so a wrongly accepted link would show.
    TQuorvellanObject lamp = db->CreateObject(kItems, hall, kRoomItems);
    TQuorvellanObject rope = db->CreateObject(kItems, hall, kRoomItems);
    hall.SetLink(kRoomFocus, lamp, false);

    WriteTemp(SaveGame("<Rooms tableId=\"0\">"
                       "<Room id=\"0\" name=\"renamed\" order=\"9\" RoomCount=\"99\" RoomState=\"5\" "
                       "RoomVisits=\"2\"><RoomFocus id=\"1\" tableId=\"1\"/>"
                       "<RoomAreas><rect left=\"1\" right=\"2\"/></RoomAreas></Room>"
                       "<Room id=\"77\" RoomState=\"1\"><RoomEntry x=\"1\" y=\"1\"/></Room></Rooms>"));
    TLogCapture capture;
    ASSERT_TRUE(ReadFileAs(*db, TempName(), 0, "", true, eLoadingTypeComplete));
    // Data-only fields are not the savegame's to set.
    EXPECT_EQ(hall.GetInt(kRoomCount), 7);
    // One warning each for RoomCount, RoomFocus and RoomAreas of room 0. The fields of room 77 add
    // none, since that record is skipped with all it holds.
    EXPECT_EQ(capture.Count(eLogWarning, "is not stored in savegames"), 3);
    EXPECT_TRUE(capture.Has(eLogWarning, "Field RoomCount (id: 113) of Room (id: 111)"));
    std::vector<wxRect> areas;
    EXPECT_EQ(hall.GetRects(kRoomAreas, areas), 0);
    EXPECT_EQ(hall.GetLink(kRoomFocus), lamp);
    // The link index has to agree with the field: the entry for the lamp is still there, and the
    // refused link has not left one for the rope.
    EXPECT_TRUE(Indexed(hall.GetId(), lamp.GetId(), kRoomFocus));
    EXPECT_FALSE(Indexed(hall.GetId(), rope.GetId(), kRoomFocus));
    // Fields of both kinds and savegame-only fields are taken.
    EXPECT_EQ(hall.GetInt(kRoomState), 5);
    EXPECT_EQ(hall.GetInt(kRoomVisits), 2);
    // The record itself stays as it was; a record that does not exist is
    // passed over.
    EXPECT_EQ(hall.GetName(), TCharHolder("Hall"));
    EXPECT_EQ(db->GetListSize(kRooms), 1);
    EXPECT_FALSE(capture.Has(eLogError, ""));
}
} // namespace
