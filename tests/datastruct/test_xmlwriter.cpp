// The XML writers: the text of every writer operation byte for byte, a
// small project document as a whole, the file writer (enciphering in parts
// with one running cipher, failures that leave no file) and the string
// writer's stored forms.
#include "xmltestsupport.h"

#include "baselib/md5.h"
#include "baselib/xmlCommon.h"
#include "datastruct/xmlwriter.h"

#include <climits>
#include <functional>

using namespace testschema;
using namespace xmltest;

namespace
{
// A new writer already holds this line before the first tag is written, so each whole-document
// comparison puts it in front of the expected text. Line ends are CR LF throughout.
const std::string kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Copies by pointer and length, so a zero byte inside the text would not cut the comparison short.
std::string Text(const TXMLWriter& writer)
{
    return std::string(writer.GetText().GetData(), writer.GetText().GetLen());
}

class XmlWriter : public DatabaseTest
{
};

// One row of the table: the calls run on a fresh writer and have to close each element they open,
// because the loop also checks that the depth is back at 0.
struct TWriterCase
{
    const char* what;
    std::function<void(TXMLWriter&)> calls;
    std::string expected; // after the declaration line
};

// Runs a table of small call sequences and compares the complete text of each. Spacing around the
// equals sign is part of the format: some attribute types are written compactly, others with a
// space on both sides.
TEST_F(XmlWriter, OperationsWriteTheDocumentGrammar)
{
    TSprite keyed(wxFileName("sprites/door.png"));
    keyed.SetName("door");
    keyed.SetPause(120);
    // 0xFF00FF00 is 4278255360 unsigned; as a signed 32-bit int it is 4278255360 - 4294967296 =
    // -16711936, the number expected in TranspColor.
    keyed.SetTransparency(eTransparencyColorKey, static_cast<int>(0xFF00FF00u));
    keyed.SetPosition(wxPoint(-3, 4), -1);
    TSprite alpha(wxFileName("glass.png"));
    // The 77 must not appear in the output: in alpha mode only Transparency="2" is written,
    // without TranspColor.
    alpha.SetTransparency(eTransparencyAlpha, 77);

    const std::vector<TWriterCase> cases = {
        {"integers: compact form, every 32-bit value in full, zero as one digit",
         [](TXMLWriter& w) {
             w.StartTag(kNameRoom);
             // INT_MIN has no positive counterpart in an int, so a conversion that simply negates
             // the value first would fail here.
             w.AddAttribute(kRoomCount, INT_MIN);
             w.AddAttribute(13, 0);
             w.AddAttribute(14, INT_MAX);
             w.AddAttribute(55, -7);
             w.FinishAttributes(false);
         },
         "<Room RoomCount=\"-2147483648\" id=\"0\" order=\"2147483647\" lastModified=\"-7\"/>\r\n"},
        {"floats: spaced form, six decimals, no exponent",
         [](TXMLWriter& w) {
             w.StartTag(kNameRoom);
             w.AddAttribute(kRoomScale, 0.5f);
             // A float cannot hold 1e20 exactly; the nearest value is 100000002004087734272, and
             // all of its digits are expected. Repeating one attribute name is fine here, as the
             // writer does not check for duplicates.
             w.AddAttribute(kRoomScale, 1e20f);
             w.AddAttribute(kRoomScale, -1.5f);
             w.FinishAttributes(false);
         },
         "<Room RoomScale = \"0.500000\" RoomScale = \"100000002004087734272.000000\" "
         "RoomScale = \"-1.500000\"/>\r\n"},
        {"bools: spaced form, T and F",
         [](TXMLWriter& w) {
             w.StartTag(kNameRoom);
             w.AddAttribute(kRoomFlag, true);
             w.AddAttribute(kRoomFlag, false);
             w.FinishAttributes(false);
         },
         "<Room RoomFlag = \"T\" RoomFlag = \"F\"/>\r\n"},
        {"texts: the five escapes, every other byte as it is",
         [](TXMLWriter& w) {
             w.StartTag(kNameRoom);
             // CR, LF, TAB and the two UTF-8 bytes of an accented letter pass through unescaped,
             // while the five markup characters become entities.
             w.AddAttributeS(kRoomTitle, TCharHolder("a\"&'<>b\r\n\t\xC3\xA9"));
             // A default-constructed text still writes its attribute, as an empty value, instead
             // of leaving it out.
             w.AddAttributeS(12, TCharHolder());
             w.FinishAttributes(false);
         },
         "<Room RoomTitle = \"a&quot;&amp;&apos;&lt;&gt;b\r\n\t\xC3\xA9\" name = \"\"/>\r\n"},
        {"nesting: one TAB per level, end tags back at the element's level",
         [](TXMLWriter& w) {
             w.StartTagWithoutAttributes(kNameProject);
             w.StartTag(kNameRooms);
             w.AddAttribute(18, 3);
             // True ends the start tag with ">" and goes one level deeper, so a matching FinishTag
             // is needed. False closes the element with "/>" and leaves the depth as it was.
             w.FinishAttributes(true);
             w.StartTag(kNameRoom);
             w.FinishAttributes(true);
             w.StartTag(kRoomEntry);
             w.FinishAttributes(false);
             w.FinishTag(kNameRoom);
             w.FinishTag(kNameRooms);
             w.FinishTag(kNameProject);
         },
         "<TestProject>\r\n\t<Rooms newId=\"3\">\r\n\t\t<Room>\r\n\t\t\t<RoomEntry/>\r\n"
         "\t\t</Room>\r\n\t</Rooms>\r\n</TestProject>\r\n"},
        {"point and rect elements; a rect of width 1 has right = left",
         [](TXMLWriter& w) {
             w.Serialize(kRoomEntry, wxPoint(1, -2));
             // The far edges are inclusive: right = 10 + 1 - 1 = 10 and bottom = 20 + 0 - 1 = 19.
             // A height of 0 therefore puts bottom one above top.
             w.Serialize(kRoomBounds, wxRect(10, 20, 1, 0));
         },
         "<RoomEntry x=\"1\" y=\"-2\"/>\r\n"
         "<RoomBounds top=\"20\" left=\"10\" bottom=\"19\" right=\"10\"/>\r\n"},
        {"sprite: colour only in colour-key mode, as a signed decimal; position child",
         [&](TXMLWriter& w) {
             w.Serialize(kRoomBackground, keyed);
             w.Serialize(kRoomBackground, alpha);
         },
         "<RoomBackground name = \"door\" pause=\"120\" path = \"sprites/door.png\" "
         "Transparency=\"1\" TranspColor=\"-16711936\">\r\n\t<position x=\"-3\" y=\"4\"/>\r\n"
         "</RoomBackground>\r\n"
         "<RoomBackground name = \"\" pause=\"-1\" path = \"glass.png\" Transparency=\"2\">\r\n"
         "\t<position x=\"0\" y=\"0\"/>\r\n</RoomBackground>\r\n"},
        {"lists: one item element per entry; texts and paths as text items",
         [&](TXMLWriter& w) {
             // By the same inclusive rule, right = 1 + 3 - 1 = 3 and bottom = 2 + 4 - 1 = 5.
             w.Serialize(kRoomAreas, std::vector<wxRect>{wxRect(1, 2, 3, 4)});
             w.Serialize(kRoomPoints, std::vector<wxPoint>{wxPoint(5, 6), wxPoint(-1, -1)});
             w.Serialize(kRoomTexts, std::vector<TCharHolder>{"a&b", "c\\d"});
             w.Serialize(kRoomNumbers, std::vector<int>{5, -6});
             w.Serialize(kRoomFactors, std::vector<float>{0.25f});
             // The sprite has the same form as a single sprite value, only under the item name and
             // one level deeper, so its position child gets two TABs.
             w.Serialize(kRoomFrames, std::vector<TSprite>{alpha});
         },
         "<RoomAreas>\r\n\t<rect top=\"2\" left=\"1\" bottom=\"5\" right=\"3\"/>\r\n</RoomAreas>\r\n"
         "<RoomPoints>\r\n\t<point x=\"5\" y=\"6\"/>\r\n\t<point x=\"-1\" y=\"-1\"/>\r\n</RoomPoints>\r\n"
         "<RoomTexts>\r\n\t<text text = \"a&amp;b\"/>\r\n\t<text text = \"c\\d\"/>\r\n</RoomTexts>\r\n"
         "<RoomNumbers>\r\n\t<int int=\"5\"/>\r\n\t<int int=\"-6\"/>\r\n</RoomNumbers>\r\n"
         "<RoomFactors>\r\n\t<float float = \"0.250000\"/>\r\n</RoomFactors>\r\n"
         "<RoomFrames>\r\n\t<sprite name = \"\" pause=\"-1\" path = \"glass.png\" Transparency=\"2\">\r\n"
         "\t\t<position x=\"0\" y=\"0\"/>\r\n\t</sprite>\r\n</RoomFrames>\r\n"},
        {"an empty list is its start line followed by its end line",
         [](TXMLWriter& w) { w.Serialize(kRoomNumbers, std::vector<int>{}); },
         "<RoomNumbers>\r\n</RoomNumbers>\r\n"},
        {"links: a link without target has id -1 and tableId -1; lists of Link elements",
         [](TXMLWriter& w) {
             TLink().Serialize(w, kRoomFocus);
             // The id 4, the table kItems (written as 1) and the parent flag come from the
             // constructor arguments. The list element takes its name from the second argument of
             // Serialize.
             TLink::Serialize(w, kRoomItems, {TLink(TId(4, kItems), kRoomItems, true)});
         },
         "<RoomFocus parentLink = \"F\" id=\"-1\" tableId=\"-1\" LinkAny = \"F\"/>\r\n"
         "<RoomItems>\r\n\t<Link parentLink = \"T\" id=\"4\" tableId=\"1\" LinkAny = \"F\"/>\r\n"
         "</RoomItems>\r\n"},
        {"file names and typed values: compact form, escaped",
         [](TXMLWriter& w) {
             w.StartTag(kNameRoom);
             // Here the path is an attribute value of its own in compact form, unlike the spaced
             // path attribute inside a sprite.
             w.Serialize(kRoomMusic, wxFileName("music/a&b.ogg"));
             w.AddAttribute(kRoomCount, TFieldValue(42L));
             w.FinishAttributes(false);
         },
         "<Room RoomMusic=\"music/a&amp;b.ogg\" RoomCount=\"42\"/>\r\n"},
        {"text-named tags, content lines and the declaration again",
         [](TXMLWriter& w) {
             w.StartTagWithoutAttributesS("Outer");
             w.StartTagS("Inner");
             w.AddAttributeS("note", std::string("a<b"));
             // Ends the open start tag, then writes the content and the end tag on the same line,
             // so the depth is back at that of Outer's children.
             w.FinishWithContent("Inner", "content");
             // Plain content gets a line of its own, indented like a child element.
             w.AddContent("plain");
             w.FinishTagS("Outer");
             w.WriteXMLHeader();
         },
         "<Outer>\r\n\t<Inner note = \"a<b\">content</Inner>\r\n\tplain\r\n</Outer>\r\n" + kDeclaration},
    };
    for (const TWriterCase& c : cases)
    {
        // A new writer per case keeps text and depth from carrying over into the next one.
        TXMLStringWriter writer;
        c.calls(writer);
        EXPECT_EQ(Text(writer), kDeclaration + c.expected) << c.what;
        EXPECT_EQ(writer.GetDepth(), 0) << c.what;
    }
}

// Indentation stops growing at nine TABs. Of the twelve nested tags, those at depths 9, 10 and 11
// all get nine; the tags stay open because only the text so far is examined.
TEST_F(XmlWriter, DeepNestingKeepsTheDeepestIndentation)
{
    TXMLStringWriter writer;
    for (int i = 0; i < 12; ++i)
        writer.StartTagWithoutAttributes(kNameRoom);
    const std::string text = Text(writer);
    EXPECT_NE(text.find("\n\t\t\t\t\t\t\t\t\t<Room>\r\n\t\t\t\t\t\t\t\t\t<Room>"), std::string::npos);
    EXPECT_EQ(text.find("\t\t\t\t\t\t\t\t\t\t"), std::string::npos);
}

TEST_F(XmlWriter, SmallProjectDocumentAsAWhole)
{
    TQuorvellanObject game = db->GetGame();
    game.SetValue(kGameTitle, "T&T", eSendEventNever);
    TQuorvellanObject screen = db->CreateObject(kScreens, game, kGameScreens);
    screen.SetName("Loading");
    screen.SetValue(kScreenPicture, wxFileName("a.png"), eSendEventNever);
    screen.SetValue(kScreenDelay, 250, eSendEventNever);
    // The stamps are set after the value changes, so that the document holds the fixed numbers 5
    // and 6.
    db->GetGame().SetLastModified(5);
    screen.SetLastModified(6);

    // The game record comes first, then the tables in an order that is not that of their tableId
    // (4, 0, 1, 2). Empty tables and empty link lists still get their start and end lines.
    // "Unnamed" and the volume 80 are not set by this test. Screens has newId 1 after its one
    // record took id 0.
    const std::string expected =
        kDeclaration +
        "<TestProject projectType=\"-1\" revision=\"-1\" version=\"163\">\r\n"
        "\t<TestGame name = \"Unnamed\" id=\"1\" order=\"1\" lastModified=\"5\" GameTitle = \"T&amp;T\" "
        "GameVolume=\"80\">\r\n"
        "\t\t<GameScreens>\r\n"
        "\t\t\t<Link parentLink = \"T\" id=\"0\" tableId=\"4\" LinkAny = \"F\"/>\r\n"
        "\t\t</GameScreens>\r\n"
        "\t\t<GameRooms>\r\n"
        "\t\t</GameRooms>\r\n"
        "\t</TestGame>\r\n"
        "\t<Screens newId=\"1\" versionedId=\"-1\" tableId=\"4\">\r\n"
        "\t\t<Screen name = \"Loading\" id=\"0\" order=\"0\" lastModified=\"6\" ScreenPicture = \"a.png\" "
        "ScreenDelay=\"250\">\r\n"
        "\t\t</Screen>\r\n"
        "\t</Screens>\r\n"
        "\t<Rooms newId=\"0\" versionedId=\"-1\" tableId=\"0\">\r\n"
        "\t</Rooms>\r\n"
        "\t<Items newId=\"0\" versionedId=\"-1\" tableId=\"1\">\r\n"
        "\t</Items>\r\n"
        "\t<Parts newId=\"0\" versionedId=\"-1\" tableId=\"2\">\r\n"
        "\t</Parts>\r\n"
        "</TestProject>\r\n";
    EXPECT_EQ(db->SaveDataGameToString().utf8_string(), expected);
}

TEST_F(XmlWriter, FileWriterWritesTheSameTextAsTheStringWriter)
{
    TempDir dir;
    TXMLStringWriter text;
    TXMLFileWriter file(dir.Name("p.xml"));
    ASSERT_TRUE(file.IsOpened());
    // Both pointers are cast to the base type because the braced list needs a single element type.
    // The same calls then drive both writers.
    for (TXMLWriter* w : {static_cast<TXMLWriter*>(&text), static_cast<TXMLWriter*>(&file)})
    {
        w->StartTagWithoutAttributes(kNameProject);
        w->Serialize(kRoomEntry, wxPoint(1, 2));
        w->FinishTag(kNameProject);
    }
    // Nothing under the target's name before the document is complete.
    EXPECT_FALSE(FileExists(dir.Path("p.xml")));
    // The target name comes into being only with this call; up to here the check above must find
    // nothing there.
    EXPECT_TRUE(file.FinishWrite());
    EXPECT_EQ(ReadFile(dir.Path("p.xml")), Text(text));
}

TEST_F(XmlWriter, FileWriterCarriesTheCipherAcrossParts)
{
    TempDir dir;
    const wxString key = "ABCDEFG";
    TXMLStringWriter plain;
    TXMLFileWriter file(dir.Name("big.xml"));
    // Flags and key are set before the first tag. The comparison below enciphers from byte 0, so
    // the declaration line has to go through the cipher as well.
    file.SetContentFlags(eContentEncrypted);
    file.SetKey(key);
    // Enough text for several 2 MiB parts; the text-named tag flushes.
    const TCharHolder filler(std::string(997, 'x').c_str());
    // An element takes 19 + 997 + 5 = 1021 bytes, so 7000 of them give about 7.1 million bytes,
    // above the 6291456 of three parts.
    for (int i = 0; i < 7000; ++i)
    {
        plain.StartTagS("Room");
        file.StartTagS(wxString("Room"));
        for (TXMLWriter* w : {static_cast<TXMLWriter*>(&plain), static_cast<TXMLWriter*>(&file)})
        {
            w->AddAttributeS(kRoomTitle, filler);
            w->FinishAttributes(false);
        }
    }
    ASSERT_GT(plain.GetText().GetLen(), 3 * TXMLFileWriter::kFlushSize);
    ASSERT_TRUE(file.FinishWrite());

    std::string expected = Text(plain);
    // The reference is enciphered in a single pass over the whole text, so the file matches only
    // if its cipher runs on from one part to the next.
    TContainerCipher(key).Apply(expected.data(), expected.size());
    const std::string written = ReadFile(dir.Path("big.xml"));
    ASSERT_EQ(written.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of several megabytes.
    EXPECT_TRUE(written == expected);
}

TEST_F(XmlWriter, FailedOrUnfinishedFileWritersLeaveNoFile)
{
    TempDir dir;
    {
        TXMLFileWriter writer(dir.Name("missing/p.xml"));
        EXPECT_FALSE(writer.IsOpened());
        // The capture must exist before FinishWrite, which is the call expected to log the error.
        TLogCapture capture;
        EXPECT_FALSE(writer.FinishWrite());
        EXPECT_TRUE(capture.Has(eLogError, "Failed to write the project file"));
    }
    EXPECT_FALSE(FileExists(dir.Path("missing")));

    WriteFile(dir.Path("old.xml"), "previous");
    {
        // The inner scope destroys the writer without FinishWrite. The unfinished document must be
        // dropped and the earlier file of that name keep its content.
        TXMLFileWriter writer(dir.Name("old.xml"));
        writer.StartTagWithoutAttributes(kNameProject);
    }
    EXPECT_EQ(ReadFile(dir.Path("old.xml")), "previous");
    // Counts the directory entries: only old.xml may remain, so a leftover temporary file would
    // fail the test.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(XmlWriter, StringWriterStoresTheFormItsFlagsAskFor)
{
    const wxString key = "SECRETKEY";
    for (long flags : {0L, long(eContentCompressed), long(eContentEncrypted),
                       long(eContentCompressed | eContentEncrypted)})
    {
        TXMLStringWriter writer;
        writer.SetContentFlags(flags);
        // The key is set for all four flag combinations; without the encryption flag it must not
        // change the stored bytes.
        writer.SetKey(key);
        writer.StartTagWithoutAttributes(kNameProject);
        writer.FinishTag(kNameProject);
        // Taken before FinishWrite, so the comparison rests on the plain text and its size,
        // whatever the stored form is.
        const std::string text = Text(writer);
        ASSERT_TRUE(writer.FinishWrite());

        // Works on a copy, since the steps below transform the buffer in place.
        TMemoryBuffer stored;
        stored.AppendData(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
        // Deciphering comes before unpacking because the writer packs first and enciphers the
        // result. With flags 0 neither step runs, and the stored bytes must already equal the
        // text.
        if (flags & eContentEncrypted)
        {
            stored.Decrypt(key);
        }
        if (flags & eContentCompressed)
        {
            ASSERT_TRUE(stored.Uncompress(static_cast<long>(text.size())));
        }
        EXPECT_EQ(std::string(stored.GetData(), stored.GetLen()), text) << flags;
    }
}
} // namespace
