// A project-file writer for tests: renders every call as compact text, one
// element per line, names spelled out from the XML name table. Attributes
// are written as name=value; texts in double quotes.
#pragma once

#include "baselib/xmlCommon.h"
#include "datastruct/projectwriter.h"

#include <string>
#include <vector>

// A start tag leaves its line open for attributes, and FinishAttributes closes it. With children
// it also raises the depth, which the matching FinishTag lowers again, so each element opened with
// children needs exactly one FinishTag. An element without children ends with "/>" and must not
// get one.
class TRecordingWriter : public TProjectFileWriter
{
public:
    std::string text;

    void StartTag(int nr) override
    {
        Indent();
        text += "<" + Name(nr);
    }
    void StartTagWithoutAttributes(int nr) override
    {
        StartTag(nr);
        FinishAttributes(true);
    }
    void AddAttribute(int nr, int value) override
    {
        text += " " + Name(nr) + "=" + std::to_string(value);
    }
    void AddAttribute(int nr, float value) override
    {
        // The format gives six decimals, so 1.0 appears as 1.000000 and expected texts have to be
        // spelled that way.
        text += " " + Name(nr) + "=" + wxString::Format("%f", static_cast<double>(value)).utf8_string();
    }
    void AddAttribute(int nr, bool value) override
    {
        text += " " + Name(nr) + "=" + (value ? "T" : "F");
    }
    void AddAttributeS(int nr, const TCharHolder& value) override
    {
        text += " " + Name(nr) + "=\"" + value.mb_str() + "\"";
    }
    void FinishAttributes(bool hasChildren) override
    {
        text += hasChildren ? ">\n" : "/>\n";
        if (hasChildren)
            ++m_depth;
    }
    void FinishTag(int nr) override
    {
        // The depth drops before the indent is written, so the closing tag lines up with its
        // opening tag.
        --m_depth;
        Indent();
        text += "</" + Name(nr) + ">\n";
    }
    void Serialize(int nr, const wxPoint& p) override
    {
        StartTag(nr);
        AddAttribute(1, p.x);
        AddAttribute(2, p.y);
        FinishAttributes(false);
    }
    void Serialize(int nr, const wxRect& r) override
    {
        StartTag(nr);
        // The horizontal edge is written before the vertical one although its number is the
        // higher, so the attributes come in the order 4, 3, 6, 5.
        AddAttribute(4, r.x);
        AddAttribute(3, r.y);
        // The far edges are inclusive: a rectangle with x 10 and width 5 is written with 14.
        AddAttribute(6, r.x + r.width - 1);
        AddAttribute(5, r.y + r.height - 1);
        FinishAttributes(false);
    }
    void Serialize(int nr, const TSprite& sprite) override
    {
        StartTag(nr);
        text += " path=\"" + sprite.GetPath().GetFullPath().utf8_string() + "\"";
        FinishAttributes(false);
    }
    void Serialize(int nr, const std::vector<wxRect>& list) override { List(nr, 22, list); }
    void Serialize(int nr, const std::vector<TSprite>& list) override { List(nr, 29, list); }
    void Serialize(int nr, const std::vector<TCharHolder>& list) override
    {
        StartTagWithoutAttributes(nr);
        for (const TCharHolder& item : list)
        {
            // Number 26 names both the element and its attribute. The integer and float lists
            // follow the same pattern with 27 and 34.
            StartTag(26);
            AddAttributeS(26, item);
            FinishAttributes(false);
        }
        FinishTag(nr);
    }
    void Serialize(int nr, const std::vector<wxPoint>& list) override { List(nr, 24, list); }
    void Serialize(int nr, const std::vector<int>& list) override
    {
        StartTagWithoutAttributes(nr);
        for (int item : list)
        {
            StartTag(27);
            AddAttribute(27, item);
            FinishAttributes(false);
        }
        FinishTag(nr);
    }
    void Serialize(int nr, const std::vector<float>& list) override
    {
        StartTagWithoutAttributes(nr);
        for (float item : list)
        {
            StartTag(34);
            AddAttribute(34, item);
            FinishAttributes(false);
        }
        FinishTag(nr);
    }

private:
    static std::string Name(int nr)
    {
        // The table answers an unknown number with an empty text. It is shown as "#" and the
        // number, so output stays readable when a name is not registered.
        const std::string name = TXMLNames::GetStringUtf8(nr);
        return name.empty() ? "#" + std::to_string(nr) : name;
    }
    // One blank stands for each level. The depth must not be negative here, as the cast would turn
    // it into an enormous count.
    void Indent() { text.append(static_cast<size_t>(m_depth), ' '); }
    template <class T>
    void List(int nr, int item, const std::vector<T>& list)
    {
        // An empty list still writes its opening and closing tag, which sets it apart from a list
        // that was not written at all. The inner Serialize picks the overload for a point, a
        // rectangle or a sprite by the entry's type.
        StartTagWithoutAttributes(nr);
        for (const T& entry : list)
            Serialize(item, entry);
        FinishTag(nr);
    }

    int m_depth = 0;
};
