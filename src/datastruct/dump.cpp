/*
 * Renders a whole database as UTF-8 text: one header line, the game object, then each table
 * followed by its objects and their field values. DumpDatabaseUtf8 drives the walk and DumpObject
 * appends one object to the growing text. For each field with storage, ValueText picks a formatter
 * by the field's type, and List applies such a formatter to the elements of vector types. The
 * helpers share no state; they return strings that the callers join.
 */
#include "datastruct/dump.h"

#include "baselib/charholder.h"
#include "baselib/xmlCommon.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/link.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A type without a case here shows as "?", while ValueText gives an empty string for a type it
// doesn't know, so a new type needs a case in both.
const char* TypeName(eTypeData type)
{
    switch (type)
    {
    case eTypeData::Bool: return "Bool";
    case eTypeData::Int: return "Int";
    case eTypeData::String: return "String";
    case eTypeData::Path: return "Path";
    case eTypeData::Float: return "Float";
    case eTypeData::VRect: return "VRect";
    case eTypeData::VSprite: return "VSprite";
    case eTypeData::VPoint: return "VPoint";
    case eTypeData::VString: return "VString";
    case eTypeData::VInt: return "VInt";
    case eTypeData::VPath: return "VPath";
    case eTypeData::VFloat: return "VFloat";
    case eTypeData::Point: return "Point";
    case eTypeData::Rect: return "Rect";
    case eTypeData::Sprite: return "Sprite";
    case eTypeData::Link: return "Link";
    case eTypeData::Links: return "Links";
    default: return "?";
    }
}

// The attribute lets the compiler check the arguments against the format string, which a variadic
// function otherwise can't do.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (length < 0)
        return std::string();
    // vsnprintf returns the length the full text would have had, not what it wrote. A result of
    // 600 therefore exceeds the buffer, and only the 511 characters before the terminating NUL are
    // taken. Quoted values are joined on outside Format for this reason, so their length is not
    // limited.
    return std::string(text, static_cast<size_t>(length) < sizeof(text) ? static_cast<size_t>(length)
                                                                           : sizeof(text) - 1);
}

// Escapes quotes, backslashes and control characters so that a value can't break out of its quotes
// or its line; a byte of 1 becomes \x01. Bytes from 0x80 up pass unchanged, which keeps multi-byte
// UTF-8 sequences whole.
std::string Quoted(const TCharHolder& text)
{
    std::string result = "\"";
    const char* bytes = text.data();
    // The holder's size counts its terminating NUL.
    const size_t count = text.size() > 0 ? text.size() - 1 : 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Where char is signed, a byte such as 0xC3 would be negative without this cast, pass the
        // test for c < 0x20 and be escaped.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c)
        {
        case '"': result += "\\\""; break;
        case '\\': result += "\\\\"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                result += Format("\\x%02x", c);
            else
                result += static_cast<char>(c);
        }
    }
    return result + "\"";
}

// Nine significant digits are enough to tell any two different finite floats apart: 0.1f gives
// 0.100000001, while 2.0f gives just 2.
std::string FloatText(float value)
{
    return Format("%.9g", static_cast<double>(value));
}

std::string PointText(const wxPoint& p)
{
    return Format("(%d,%d)", p.x, p.y);
}

std::string RectText(const wxRect& r)
{
    return Format("(%d,%d,%d,%d)", r.x, r.y, r.width, r.height);
}

std::string SpriteText(const TSprite& sprite)
{
    // The name and path are read through non-const getters, which a const reference can't call.
    // The result is only used for reading.
    TSprite& s = const_cast<TSprite&>(sprite);
    return "{name=" + Quoted(s.GetNameNonConst()) + " path=" + Quoted(s.GetPathNonConst())
           + " position=" + PointText(s.GetPosition()) + Format(" size=%d", s.GetSize())
           + Format(" pause=%d", s.GetPause())
           + Format(" transparency=%d", static_cast<int>(s.GetTransparency()))
           + Format(" colour=%d", s.GetTransparentColor())
           + (s.IsMirrored() ? " mirrored" : "") + "}";
}

// The flags are added whether or not the id is set: a parent link to object 7 of table 3 gives
// "(3,7) parent", an unset one "none parent".
std::string LinkText(const TLink& link)
{
    std::string text = link.GetId().IsSet() ? Format("(%d,%d)", link.GetId().GetTableId(),
                                                     link.GetId().GetObjectId())
                                            : std::string("none");
    if (link.IsParentLink())
        text += " parent";
    if (link.IsAnyLink())
        text += " any";
    return text;
}

// The formatter is a template parameter so that plain functions and lambdas both fit. An empty
// vector gives "[]".
template <class T, class F>
std::string List(const std::vector<T>& items, F format)
{
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            text += ", ";
        text += format(items[i]);
    }
    return text + "]";
}

// The pointer is untyped, so `type` must come from the same definition as the address; a mismatch
// would read the storage as the wrong type.
std::string ValueText(eTypeData type, const void* value)
{
    switch (type)
    {
    case eTypeData::Bool: return *TData::GetRefBool(value) ? "true" : "false";
    case eTypeData::Int: return Format("%d", *TData::GetRefInt(value));
    case eTypeData::String: return Quoted(*TData::GetRefString(value));
    case eTypeData::Path: return Quoted(*TData::GetRefPath(value));
    case eTypeData::Float: return FloatText(*TData::GetRefFloat(value));
    case eTypeData::VRect: return List(*TData::GetRefVRect(value), RectText);
    case eTypeData::VSprite: return List(*TData::GetRefVSprite(value), SpriteText);
    case eTypeData::VPoint: return List(*TData::GetRefVPoint(value), PointText);
    case eTypeData::VString: return List(*TData::GetRefVString(value), Quoted);
    case eTypeData::VPath: return List(*TData::GetRefVPath(value), Quoted);
    case eTypeData::VInt:
        // Format needs a format string as its first argument, so it can't be handed to List
        // directly.
        return List(*TData::GetRefVInt(value), [](int i) { return Format("%d", i); });
    case eTypeData::VFloat: return List(*TData::GetRefVFloat(value), FloatText);
    case eTypeData::Point: return PointText(*TData::GetRefPoint(value));
    case eTypeData::Rect: return RectText(*TData::GetRefRect(value));
    case eTypeData::Sprite: return SpriteText(*TData::GetRefSprite(value));
    case eTypeData::Link: return LinkText(*TData::GetRefLink(value));
    case eTypeData::Links: return List(*TData::GetRefLinks(value), LinkText);
    default: return std::string();
    }
}

// Appends a head line and one line per stored field, each starting with `indent`. An object
// without a data group adds nothing.
void DumpObject(const TQuorvellanObject& object, const char* indent, std::string& out)
{
    const TDataGroup* data = object.GetDataGroup();
    if (!data)
        return;
    const TTypeGroup* group = data->GetTypeGroupPtr();
    out += indent;
    out += TXMLNames::GetStringUtf8(group ? group->GetDescription() : -1);
    out += Format(" %d ", object.GetId().GetObjectId()) + Quoted(data->GetName());
    out += Format(" order=%d lastModified=%d", object.GetOrder(), data->GetLastModified());
    if (object.GetParentId().IsSet())
        out += Format(" parent=(%d,%d) field=%s", object.GetParentId().GetTableId(),
                      object.GetParentId().GetObjectId(),
                      TXMLNames::GetStringUtf8(object.GetParentField()));
    if (object.IsTemporary())
        out += " temporary";
    out += "\n";
    if (!group)
        return;
    for (const auto& definition : group->GetTypes())
    {
        // Null means there is nothing to read: the definition has no storage, or its block is
        // absent or was made for another temporary layout. Such fields are left out, so the lines
        // shown for an object depend on whether its temporary block exists.
        const void* value = data->GetData(*definition);
        if (!value)
            continue;
        out += indent;
        out += "  ";
        out += TXMLNames::GetStringUtf8(definition->GetDescription());
        out += Format(" %s%s = ", TypeName(definition->GetType()),
                      definition->IsTempType() ? " temp" : "");
        out += ValueText(definition->GetType(), value);
        out += "\n";
    }
}
} // namespace

std::string DumpDatabaseUtf8(const TQuorvellan& database)
{
    std::string text;
    text += Format("Database version=%d projectType=%d revision=%d\n", database.GetDataVersion(),
                   database.GetProjectType(), database.GetRevision());
    // The game object is written before the tables and without indent; an empty handle is skipped.
    const TQuorvellanObject game = database.GetGameConst();
    if (!game.IsEmpty())
        DumpObject(game, "", text);
    for (const TTable* table : database.GetTablesInCreationOrder())
    {
        text += Format("Table %s id=%d newId=%d versionedId=%d objects=%d\n",
                       TXMLNames::GetStringUtf8(table->GetDescription()), table->GetIdentifier(),
                       table->GetNextId(), table->GetVersionedId(), table->GetCount());
        for (int i = 0; i < table->GetCount(); ++i)
            DumpObject(*table->GetObjectAt(static_cast<size_t>(i)), "  ", text);
    }
    return text;
}

// Appends to `out` and keeps what it already holds.
void DumpDatabase(const TQuorvellan& database, wxString& out)
{
    const std::string text = DumpDatabaseUtf8(database);
    out += TextFromUtf8(text.data(), text.size());
}
