/*
 * Compares links, sets their members and writes them as XML elements. The list form of Serialize
 * opens an element, writes each link through the single form and closes it again; the reading form
 * just fills the members from values already parsed.
 */
#include "datastruct/link.h"

#include "datastruct/projectwriter.h"

namespace
{
// XML names of the document format.
constexpr int kNameLink = 15;
constexpr int kNameId = 13;
constexpr int kNameTableId = 19;
constexpr int kNameParentLink = 21;
constexpr int kNameLinkAny = 36;
} // namespace

bool TLink::operator==(const TLink& other) const
{
    if (IsAnyLink() || other.IsAnyLink())
        return IsAnyLink() && other.IsAnyLink();
    // Neither side is an any-link here. The same target held by two different fields makes two
    // unequal links.
    return m_target == other.m_target && m_field == other.m_field
           && IsParentLink() == other.IsParentLink();
}

void TLink::Clear()
{
    m_target = TId();
    m_field = -1;
    m_flags = 0;
}

void TLink::Serialize(int objectNumber, int tableNumber, int field, bool parent, bool any)
{
    m_target = TId(objectNumber, tableNumber);
    m_field = field;
    // Both flags set give 1 | 2 = 3.
    m_flags = static_cast<uint8_t>((parent ? kParent : 0) | (any ? kAny : 0));
}

void TLink::Serialize(TProjectFileWriter& writer, int field) const
{
    writer.StartTag(field);
    writer.AddAttribute(kNameParentLink, IsParentLink());
    writer.AddAttribute(kNameId, m_target.GetObjectId());
    writer.AddAttribute(kNameTableId, m_target.GetTableId());
    writer.AddAttribute(kNameLinkAny, IsAnyLink());
    writer.FinishAttributes(false);
}

bool TLink::Serialize(TProjectFileWriter& writer, int field, const std::vector<TLink>& list)
{
    writer.StartTagWithoutAttributes(field);
    for (const TLink& link : list)
        link.Serialize(writer, kNameLink);
    writer.FinishTag(field);
    return true;
}
