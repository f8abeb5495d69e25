// The numbers of the fixed XML names of the project document format (see
// TXMLNames::InitXMLNamesIntern) used by the XML reader and writer.
#pragma once

namespace xmlformat
{
// The writer looks up a name's text by its number, so changing a number changes the element or
// attribute that is written.
inline constexpr int kNameX = 1;
inline constexpr int kNameY = 2;
// Rectangles are stored as four edges, not as a size. Bottom and right are the last row and column
// inside: top 10 and height 5 give bottom 14.
inline constexpr int kNameTop = 3;
inline constexpr int kNameLeft = 4;
inline constexpr int kNameBottom = 5;
inline constexpr int kNameRight = 6;
inline constexpr int kNamePath = 7;
inline constexpr int kNamePosition = 8;
inline constexpr int kNameCutting = 9;
inline constexpr int kNameTransparent = 10;
inline constexpr int kNameName = 12;
inline constexpr int kNameId = 13;
inline constexpr int kNameOrder = 14;
inline constexpr int kNameVersion = 17;
inline constexpr int kNameTableId = 19;
inline constexpr int kNameParentLink = 21;
inline constexpr int kNameRect = 22;
inline constexpr int kNamePoint = 24;
// In lists, the text, int and float numbers each name both the item's element and the attribute
// that holds its value.
inline constexpr int kNameText = 26;
inline constexpr int kNameInt = 27;
inline constexpr int kNameSprite = 29;
inline constexpr int kNamePause = 32;
inline constexpr int kNameFloat = 34;
inline constexpr int kNameLinkAny = 36;
inline constexpr int kNameClipboard = 37;
inline constexpr int kNameTransparency = 50;
inline constexpr int kNameTranspColor = 51;
inline constexpr int kNameVersionedId = 52;
inline constexpr int kNameProjectType = 53;
inline constexpr int kNameRevision = 54;
inline constexpr int kNameLastModified = 55;
} // namespace xmlformat
