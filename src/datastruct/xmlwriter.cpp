/*
 * Builds XML documents as UTF-8 text in a growing memory buffer, which then goes to a file in
 * parts or stays in memory as one finished result. An element is written in a fixed order: a start
 * call, its attributes, FinishAttributes, its children and the matching finish call. m_open lists
 * the elements still open and m_depth sets the indentation; both are right only while that order
 * is kept. Errors do not interrupt the calls but set flags, which FinishWrite turns into a false
 * result.
 */
#include "datastruct/xmlwriter.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/xmlformatnames.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>

namespace
{
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char kLineEnd[] = "\r\n";

using namespace xmlformat;

// x + extent - 1 in wrapping 32-bit arithmetic: the far edge of a rectangle.
int FarEdge(int origin, int extent)
{
    // The far edge lies inside the rectangle: origin 10 and extent 5 give 14, and extent 0 gives
    // 9, one before the origin.
    return static_cast<int>(static_cast<uint32_t>(origin) + static_cast<uint32_t>(extent) - 1u);
}

// The sprite's name and path bytes; the accessors are non-const only.
const TCharHolder& SpriteName(const TSprite& sprite)
{
    return const_cast<TSprite&>(sprite).GetNameNonConst();
}

const TCharHolder& SpritePath(const TSprite& sprite)
{
    return const_cast<TSprite&>(sprite).GetPathNonConst();
}
} // namespace

// --- TXMLWriter ------------------------------------------------------------------------------

TXMLWriter::TXMLWriter()
{
    m_bufferOk = m_buffer.Init(kInitialBuffer);
    for (int depth = 0; depth < kIndentLevels; ++depth)
        m_indent[depth].assign(static_cast<size_t>(depth), '\t');
    // XML allows the declaration only at the very start of a document, so it goes in before any
    // element can.
    Append(kDeclaration);
}

TXMLWriter::~TXMLWriter() = default;

void TXMLWriter::Append(const char* bytes, size_t count)
{
    // A failed buffer stays failed: later appends do nothing, so callers need not check each one.
    if (count == 0 || !m_bufferOk)
        return;
    // The buffer doubles when it is full, so a large document is copied a
    // few times in all rather than once per 4 MiB step.
    const unsigned long needed = m_buffer.GetLen() + static_cast<unsigned long>(count);
    // The larger value also covers one append longer than the doubled capacity: with capacity 100,
    // 90 bytes used and 300 to add, 390 is requested rather than 200.
    if (needed > m_buffer.GetCapacity()
        && !m_buffer.EnsureBufferSize(std::max(needed, 2 * m_buffer.GetCapacity())))
        m_bufferOk = false;
    if (m_bufferOk && !m_buffer.AppendData(bytes, count))
        m_bufferOk = false;
}

void TXMLWriter::Append(const char* text)
{
    Append(text, std::strlen(text));
}

void TXMLWriter::AppendName(int nr)
{
    Append(TXMLNames::GetStringUtf8(nr));
}

void TXMLWriter::AppendInt(int value)
{
    // Digits from the least significant one, into the end of a small buffer;
    // the magnitude is taken unsigned so that the most negative value works.
    char digits[12];
    // Twelve bytes are enough, as the longest result, -2147483648, has eleven characters. For -120
    // the loop stores 0, 2 and 1 backwards, then the sign goes in front.
    char* p = digits + sizeof(digits);
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // The condition is tested last so that zero still yields one digit.
    do
    {
        *--p = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    Append(p, static_cast<size_t>(digits + sizeof(digits) - p));
}

void TXMLWriter::AppendEscaped(const char* text)
{
    // Marks the start of the text not yet copied. For a<b, "a" is copied, then the entity, and the
    // run restarts at b; plain stretches thus go out in one append.
    const char* run = text;
    for (const char* c = text; *c; ++c)
    {
        const char* entity = nullptr;
        switch (*c)
        {
        case '"': entity = "&quot;"; break;
        case '&': entity = "&amp;"; break;
        case '\'': entity = "&apos;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        // Continues the for loop, so an ordinary character just lengthens the run.
        default: continue;
        }
        Append(run, static_cast<size_t>(c - run));
        Append(entity);
        run = c + 1;
    }
    Append(run);
}

void TXMLWriter::Indent()
{
    // Clamps only the tabs, not m_depth: deeper elements share the widest indent, and the count
    // still balances when they close.
    const int depth = m_depth < 0 ? 0 : (m_depth >= kIndentLevels ? kIndentLevels - 1 : m_depth);
    Append(m_indent[depth]);
}

void TXMLWriter::OpenAttribute(int nr, bool spaced)
{
    Append(" ", 1);
    AppendName(nr);
    Append(spaced ? " = \"" : "=\"");
}

void TXMLWriter::StartTag(int nr)
{
    m_open.push_back(nr);
    Indent();
    Append("<", 1);
    AppendName(nr);
}

void TXMLWriter::StartTagS(const char* name)
{
    m_open.push_back(-2); // a name without number
    Indent();
    Append("<", 1);
    Append(name ? name : "");
}

void TXMLWriter::StartTagWithoutAttributes(int nr)
{
    StartTag(nr);
    FinishAttributes(true);
}

void TXMLWriter::AddAttribute(int nr, int value)
{
    OpenAttribute(nr, false);
    AppendInt(value);
    Append("\"", 1);
}

void TXMLWriter::AddAttribute(int nr, float value)
{
    // The process locale is never changed, so "%f" writes a point.
    char text[384];
    // Six decimals are written, so 0.5 becomes 0.500000. snprintf returns the length the whole
    // text needs, hence the cap at what the array holds.
    const int length = std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    OpenAttribute(nr, true);
    if (length > 0)
        Append(text, static_cast<size_t>(length) < sizeof(text) ? static_cast<size_t>(length)
                                                                : sizeof(text) - 1);
    Append("\"", 1);
}

void TXMLWriter::AddAttribute(int nr, bool value)
{
    OpenAttribute(nr, true);
    Append(value ? "T\"" : "F\"");
}

void TXMLWriter::AddAttribute(int nr, const TFieldValue& value)
{
    OpenAttribute(nr, false);
    Append(value.ToString().utf8_string());
    Append("\"", 1);
}

void TXMLWriter::RefuseText(int nr)
{
    // The field is the record's attribute, or the element the text sits in
    // right below the record.
    int field = nr;
    // The search runs from the innermost element outwards. With record, list and text element
    // open, the reverse iterator's predecessor of the record is the list, which is the field to
    // report. If the record itself is innermost, or is not found, the attribute's own number
    // stays.
    const auto record = std::find(m_open.rbegin(), m_open.rend(), m_recordNr);
    if (record != m_open.rend() && record != m_open.rbegin())
        field = *std::prev(record);
    QLOG_ERROR("Field %s (id: %d) of %s %d holds a text with a NUL byte, which an XML document "
               "cannot carry; the document is not written.",
               TXMLNames::GetString(field), field, TXMLNames::GetString(m_recordNr), m_recordNumber);
    m_textRefused = true;
}

void TXMLWriter::AddAttributeS(int nr, const TCharHolder& text)
{
    // The holder's size counts its terminator; a NUL before it would end
    // the text early.
    size_t length = text.size();
    if (length > 0 && text.data()[length - 1] == '\0')
        --length;
    if (length > 0 && std::memchr(text.data(), '\0', length))
    {
        // Only this attribute is dropped. The element can still be finished normally, so nesting
        // stays balanced, but the flag makes FinishWrite fail.
        RefuseText(nr);
        return;
    }
    OpenAttribute(nr, true);
    AppendEscaped(text.mb_str());
    Append("\"", 1);
}

void TXMLWriter::FinishAttributes(bool hasChildren)
{
    // An element with children stays in m_open until its finish call; one without is closed here
    // and leaves the depth alone.
    if (hasChildren)
    {
        Append(">\r\n");
        ++m_depth;
    }
    else
    {
        Append("/>\r\n");
        if (!m_open.empty())
            m_open.pop_back();
    }
}

void TXMLWriter::FinishTag(int nr)
{
    if (!m_open.empty())
        m_open.pop_back();
    // The depth drops before indenting so that the end tag lines up with its start tag.
    --m_depth;
    Indent();
    Append("</", 2);
    AppendName(nr);
    Append(">\r\n");
}

void TXMLWriter::Serialize(int nr, const wxFileName& name)
{
    AddAttribute(nr, TFieldValue(name));
}

void TXMLWriter::Serialize(int nr, const wxPoint& point)
{
    StartTag(nr);
    AddAttribute(kNameX, point.x);
    AddAttribute(kNameY, point.y);
    FinishAttributes(false);
}

void TXMLWriter::Serialize(int nr, const wxRect& rect)
{
    StartTag(nr);
    AddAttribute(kNameTop, rect.y);
    AddAttribute(kNameLeft, rect.x);
    AddAttribute(kNameBottom, FarEdge(rect.y, rect.height));
    AddAttribute(kNameRight, FarEdge(rect.x, rect.width));
    FinishAttributes(false);
}

void TXMLWriter::Serialize(int nr, const TSprite& sprite)
{
    StartTag(nr);
    AddAttributeS(kNameName, SpriteName(sprite));
    AddAttribute(kNamePause, sprite.GetPause());
    AddAttributeS(kNamePath, SpritePath(sprite));
    AddAttribute(kNameTransparency, static_cast<int>(sprite.GetTransparency()));
    // The colour has a meaning only under colour-key transparency, so the attribute is left out
    // otherwise.
    if (sprite.GetTransparency() == eTransparencyColorKey)
        AddAttribute(kNameTranspColor, sprite.GetTransparentColor());
    // The position is a child element, so all attributes must be written before this closes the
    // start tag.
    FinishAttributes(true);
    Serialize(kNamePosition, sprite.GetPosition());
    FinishTag(nr);
}

void TXMLWriter::Serialize(int nr, const std::vector<wxRect>& list)
{
    StartTagWithoutAttributes(nr);
    for (const wxRect& rect : list)
        Serialize(kNameRect, rect);
    FinishTag(nr);
}

void TXMLWriter::Serialize(int nr, const std::vector<TSprite>& list)
{
    StartTagWithoutAttributes(nr);
    for (const TSprite& sprite : list)
        Serialize(kNameSprite, sprite);
    FinishTag(nr);
}

void TXMLWriter::Serialize(int nr, const std::vector<TCharHolder>& list)
{
    StartTagWithoutAttributes(nr);
    for (const TCharHolder& text : list)
    {
        StartTag(kNameText);
        AddAttributeS(kNameText, text);
        FinishAttributes(false);
    }
    FinishTag(nr);
}

void TXMLWriter::Serialize(int nr, const std::vector<wxPoint>& list)
{
    StartTagWithoutAttributes(nr);
    for (const wxPoint& point : list)
        Serialize(kNamePoint, point);
    FinishTag(nr);
}

void TXMLWriter::Serialize(int nr, const std::vector<int>& list)
{
    StartTagWithoutAttributes(nr);
    for (int value : list)
    {
        StartTag(kNameInt);
        AddAttribute(kNameInt, value);
        FinishAttributes(false);
    }
    FinishTag(nr);
}

void TXMLWriter::Serialize(int nr, const std::vector<float>& list)
{
    StartTagWithoutAttributes(nr);
    for (float value : list)
    {
        StartTag(kNameFloat);
        AddAttribute(kNameFloat, value);
        FinishAttributes(false);
    }
    FinishTag(nr);
}

void TXMLWriter::WriteXMLHeader()
{
    Append(kDeclaration);
}

void TXMLWriter::StartTagWithoutAttributesS(const char* name)
{
    StartTagS(name);
    FinishAttributes(true);
}

void TXMLWriter::FinishTagS(const char* name)
{
    if (!m_open.empty())
        m_open.pop_back();
    --m_depth;
    Indent();
    Append("</", 2);
    Append(name ? name : "");
    Append(">\r\n");
}

void TXMLWriter::AddAttributeS(const char* name, const std::string& value)
{
    Append(" ", 1);
    Append(name ? name : "");
    Append(" = \"");
    Append(value);
    Append("\"", 1);
}

void TXMLWriter::AddAttributeS(const char* name, const wxString& value)
{
    AddAttributeS(name, value.utf8_string());
}

void TXMLWriter::FinishWithContent(int nr, const wxString& content)
{
    FinishWithContent(TXMLNames::GetString(nr), content);
}

void TXMLWriter::FinishWithContent(const wxString& name, const wxString& content)
{
    if (!m_open.empty())
        m_open.pop_back();
    // The start tag is closed here without FinishAttributes, so m_depth was never raised and must
    // not be lowered. Content and end tag stay on the start tag's line.
    Append(">", 1);
    Append(content.utf8_string());
    Append("</", 2);
    Append(name.utf8_string());
    Append(">\r\n");
}

void TXMLWriter::AddContent(const wxString& content)
{
    Indent();
    Append(content.utf8_string());
    Append(kLineEnd);
}

// --- TXMLFileWriter --------------------------------------------------------------------------

TXMLFileWriter::TXMLFileWriter(const wxFileName& target)
{
    if (!OpenWrite(target))
        QLOG_ERROR("Cannot create the file '%s'.", target.GetFullPath());
}

TXMLFileWriter::~TXMLFileWriter()
{
    // Unfinished output never replaces a file.
    if (IsOpened())
        Discard();
}

bool TXMLFileWriter::Flush()
{
    if (!IsOpened() || !m_bufferOk)
        return false;
    // The cipher position is a member because the document may leave in several parts, and it must
    // carry over from one flush to the next.
    if (IsContentEncrypted())
        m_buffer.Encrypt(GetKey(), &m_cipherPosition);
    const bool written = WriteFromBuf(m_buffer);
    // Emptied after writing so that the next flush does not send the same bytes again.
    m_buffer.ClearMemory();
    return written;
}

bool TXMLFileWriter::FinishWrite()
{
    // Taken before the file is closed or discarded, since the error message below needs the path.
    const wxString target = GetPath().GetFullPath();
    // An earlier failed flush or a refused text skips the last flush, and the output is then
    // discarded instead of closed.
    bool ok = !m_writeFailed && !m_textRefused && Flush();
    if (ok)
        ok = Close();
    else if (IsOpened())
        Discard();
    m_buffer.ReleaseMemory();
    if (!ok)
        QLOG_ERROR("Failed to write the project file '%s'.", target);
    return ok;
}

void TXMLFileWriter::StartTagS(const wxString& name)
{
    // Flushing happens between elements started by name, so the buffer can exceed the limit while
    // other elements are written. This method returns nothing, so a failure is kept for
    // FinishWrite.
    if (m_buffer.GetLen() > kFlushSize && !Flush())
        m_writeFailed = true;
    TXMLWriter::StartTagS(name.utf8_string().c_str());
}

// --- TXMLStringWriter ------------------------------------------------------------------------

bool TXMLStringWriter::FinishWrite()
{
    // RefuseText has already logged the reason, so no second message is needed.
    if (m_textRefused)
        return false;
    if (!m_bufferOk)
    {
        QLOG_ERROR("The document could not be built in memory.");
        return false;
    }
    // Compression comes before the cipher because enciphered bytes hardly shrink; reading has to
    // undo the two in reverse order. The result stays in m_buffer.
    if (IsContentCompressed() && !m_buffer.Compress())
        return false;
    if (IsContentEncrypted() && !m_buffer.Encrypt(GetKey()))
        return false;
    return true;
}
