// Argument syntax of script commands and its documentation.
#include "qscommon/scripting/argumentSyntax.h"

#include "baselib/charholder.h"
#include "baselib/log.h"

#include <string>

namespace
{
// Lets the documentation calls pass null for a text they do not have.
wxString Text(const wchar_t* text)
{
    return text ? wxString(text) : wxString();
}

// The generic Lua syntax of each type, by number.
const wchar_t* const kLuaSyntax[kArgTypeCount] = {
    L"NONE",
    L"true|false",
    L"int",
    L"float",
    L"{x=int,y=int}",
    L"{x=int,y=int,width=int,height=int}",
    L"\"string\"",
    L"\"string\" (string should contain 'qorpath:' prefix)",
    L"{x=int,y=int,path=\"string\",cutting={x=int,y=int,width=int,height=int},"
    L"transparent={x=int,y=int}}",
    L"\"object path\"|\"object id\"|object",
    L"{int,...}",
    L"{float,...}",
    L"{{x=int,y=int},...}",
    L"{{x=int,y=int,width=int,height=int},...}",
    L"{\"string1\",\"string2\",...}",
    L"{{x=xval1,y=yval1,path=\"string\",cutting={x=int,y=int,width=int,height=int},"
    L"transparent={x=int,y=int}},...}",
    L"{\"object path1\"|\"object id1\"|object1,...}",
    L"VARIANT",
};
} // namespace

TArgSyntax::TArgSyntax(const TArgSyntax& other)
{
    *this = other;
}

TArgSyntax& TArgSyntax::operator=(const TArgSyntax& other)
{
    // Without this test, Clear would destroy the flags that are about to be copied.
    if (&other == this)
        return *this;
    Clear();
    for (const auto& flag : other.m_flags)
    {
        // Each flag is cloned and the maps are rebuilt from the clones. Copying the maps would
        // leave them pointing at flags that the other syntax owns.
        m_flags.push_back(std::make_unique<TArgFlagSyntax>(*flag));
        TArgFlagSyntax* copy = m_flags.back().get();
        m_flagsByShortName[copy->shortName] = copy;
        m_flagsByLongName[copy->longName] = copy;
    }
    m_flagNames = other.m_flagNames;
    m_argTypes = other.m_argTypes;
    m_mandatoryCount = other.m_mandatoryCount;
    m_minVersion = other.m_minVersion;
    m_argDocs = other.m_argDocs;
    m_returnDocs = other.m_returnDocs;
    m_examples = other.m_examples;
    detailedDescription = other.detailedDescription;
    description = other.description;
    return *this;
}

bool TArgSyntax::AddArg(TArgType type, bool mandatory)
{
    // Appended before the check, so GetArgCount below already includes the new argument.
    m_argTypes.push_back(type);
    if (mandatory)
    {
        // Holds only while all earlier arguments are mandatory. With two of two mandatory, 2 + 1
        // >= 3 raises the count to 3; with one of two, 1 + 1 >= 3 fails and the new argument stays
        // optional.
        if (m_mandatoryCount + 1 >= GetArgCount())
            ++m_mandatoryCount;
        else
            QLOG_ERROR("Can't add mandatory argument after optional argument (argument added as "
                       "optional).");
    }
    return true;
}

bool TArgSyntax::AddFlag(const wxString& shortName, const wxString& longName, TArgType type,
                         bool mandatory)
{
    if (shortName.empty() || longName.empty())
    {
        QLOG_ERROR("You must specify both short and long name for the flag.");
        return false;
    }
    // The two limits keep the lengths apart, so a name's length alone tells which kind it is.
    // AddFlagDoc and TArgParser::FindFlagArgument depend on this.
    if (shortName.length() > 3 || longName.length() < 4)
    {
        QLOG_ERROR("Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang "
                   "sein.");
        return false;
    }
    // A repeated long name is refused like a repeated short one: the parser
    // finds flags by their long name, so a second flag under it could never
    // be filled.
    if (m_flagsByShortName.count(shortName) || m_flagsByLongName.count(longName))
    {
        QLOG_ERROR("The flag \"%s\" already exists.", longName);
        return false;
    }
    auto flag = std::make_unique<TArgFlagSyntax>();
    flag->index = static_cast<int>(m_flags.size());
    flag->shortName = shortName;
    flag->longName = longName;
    flag->mandatory = mandatory;
    flag->type = type;
    // The maps hold plain pointers to a flag on the heap, which stay valid when m_flags grows.
    // They are filled before the move below, which empties the local pointer.
    m_flagsByShortName[shortName] = flag.get();
    m_flagsByLongName[longName] = flag.get();
    m_flagNames.push_back(shortName);
    m_flags.push_back(std::move(flag));
    return true;
}

void TArgSyntax::AddArgDoc(const wchar_t* name, const wchar_t* description)
{
    // Texts belong to arguments by position, the first text to the first argument, so each
    // argument must be added before its text.
    if (m_argDocs.size() >= m_argTypes.size())
    {
        QLOG_WARNING("Can't add doc, no undocumented arguments present");
        return;
    }
    m_argDocs.push_back({Text(name), Text(description)});
}

void TArgSyntax::AddFlagDoc(const wxString& flagName, const wchar_t* description,
                            const wchar_t* valueSyntax, const wchar_t* extraDoc)
{
    // Over 3 characters means a long name, matching the limits in AddFlag.
    const auto& map = flagName.length() > 3 ? m_flagsByLongName : m_flagsByShortName;
    const auto found = map.find(flagName);
    if (found == map.end())
    {
        QLOG_ERROR("Invalid flag \"%s\".", flagName);
        return;
    }
    TArgFlagSyntax& flag = *found->second;
    // Short name "r" and long name "reset" give "r/reset". Documenting the same flag again
    // replaces its earlier texts.
    flag.displayName = wxString::Format("%s/%s", flag.shortName, flag.longName);
    flag.description = Text(description);
    flag.valueSyntax = Text(valueSyntax);
    flag.extraDoc = Text(extraDoc);
}

void TArgSyntax::AddReturnDoc(const wchar_t* name, const wchar_t* description)
{
    m_returnDocs.push_back({Text(name), Text(description)});
}

void TArgSyntax::AddBoolRetDoc(const wchar_t* whenTrue, const wchar_t* whenFalse)
{
    AddReturnDoc(L"true", whenTrue);
    AddReturnDoc(L"false", whenFalse);
}

void TArgSyntax::AddExampleDoc(const wchar_t* caption, const wchar_t* code)
{
    m_examples.push_back({Text(caption), Text(code)});
}

// The flag found still belongs to this syntax; the pointer is valid until Clear, an assignment to
// the syntax or its destruction.
const TArgFlagSyntax* TArgSyntax::FindFlagByLongName(const wxString& name) const
{
    const auto found = m_flagsByLongName.find(name);
    return found == m_flagsByLongName.end() ? nullptr : found->second;
}

const TArgFlagSyntax* TArgSyntax::FindFlagByShortName(const wxString& name) const
{
    const auto found = m_flagsByShortName.find(name);
    return found == m_flagsByShortName.end() ? nullptr : found->second;
}

bool TArgSyntax::GetLongFlagName(wxString& name) const
{
    const TArgFlagSyntax* flag = FindFlagByShortName(name);
    if (!flag)
        return false;
    // Written only after the lookup has succeeded, so a caller's name survives a miss.
    name = flag->longName;
    return true;
}

bool TArgSyntax::GetShortFlagName(wxString& name) const
{
    const TArgFlagSyntax* flag = FindFlagByLongName(name);
    if (!flag)
        return false;
    name = flag->shortName;
    return true;
}

wxString TArgSyntax::GetArgTypeAsLuaSyntax(TArgType type) const
{
    // The range test guards the table access; a number outside it gives an empty text.
    return type >= 0 && type < kArgTypeCount ? wxString(kLuaSyntax[type]) : wxString();
}

wxString TArgSyntax::GetLuaSyntax(const wxString& commandName) const
{
    wxString text = "<pre class=\"command-syntax\">" + commandName + "(";
    // The signature is built from the argument texts, not the declared types, so an argument
    // without a text does not appear in it.
    const int docCount = static_cast<int>(m_argDocs.size());
    for (int i = 0; i < docCount; ++i)
    {
        // The bracket opens before the comma: with texts a and b and one mandatory argument, the
        // result is "a [, b]". With none mandatory it opens before the first name.
        if (i == m_mandatoryCount)
            text += " [";
        if (i > 0)
            text += ", ";
        text += m_argDocs[static_cast<size_t>(i)].name;
    }
    // True exactly when the loop opened a bracket, so the two always pair up.
    if (m_mandatoryCount < docCount)
        text += "]";
    if (!m_flags.empty())
    {
        if (docCount > 0)
            text += ", ";
        text += "{flags=1";
        for (const wxString& shortName : m_flagNames)
        {
            // at() throws for a missing name. That cannot happen as long as m_flagNames and the
            // map change together, as they do in AddFlag, Clear and assignment.
            const TArgFlagSyntax& flag = *m_flagsByShortName.at(shortName);
            text += ", \n    " + flag.longName + " = " +
                    (flag.valueSyntax.empty() ? GetArgTypeAsLuaSyntax(flag.type) : flag.valueSyntax);
        }
        text += "}";
    }
    return text + ")</pre>\n";
}

void TArgSyntax::DumpLuaSyntax(const wxString& commandName, wxFile& file) const
{
    // Converted first because the write needs the length in bytes, which differs from the number
    // of characters for text beyond ASCII.
    const std::string bytes = ToUtf8Bytes(GetLuaSyntax(commandName));
    file.Write(bytes.data(), bytes.size());
}

void TArgSyntax::Dump() const
{
    QLOG_MESSAGE("command-syntax:");
    for (const auto& flag : m_flags)
        QLOG_MESSAGE(" Flag: %s\t%s\ttype: %s", flag->shortName, flag->longName,
                     ArgTypeName(flag->type));
    // Arguments are numbered from 0 here, while the parser's error messages number them from 1.
    for (size_t j = 0; j < m_argTypes.size(); ++j)
        QLOG_MESSAGE(" Arg[%d]: %s", static_cast<int>(j), ArgTypeName(m_argTypes[j]));
}

void TArgSyntax::DumpWiki(const wxString&, const wxString&) const
{
}

void TArgSyntax::Clear()
{
    // The maps point into m_flags, so they are emptied before the flags are destroyed.
    // Documentation, examples, version and descriptions are kept.
    m_flagsByShortName.clear();
    m_flagsByLongName.clear();
    m_flags.clear();
    m_flagNames.clear();
    m_argTypes.clear();
    m_mandatoryCount = 0;
}
