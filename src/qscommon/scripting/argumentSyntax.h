// What a script command accepts, and its documentation.
//
// A TArgSyntax lists the declared types of the command's positional
// arguments (a leading run of them mandatory), its named flags (each with a
// short name of 1 to 3 characters and a long name of 4 or more, passed in
// Lua as one trailing table {flags=1, name=value, ...}), and documentation:
// argument, flag and return texts, examples, the minimum engine version
// (documentation only) and two descriptions. A command's registration fills
// one syntax, and the registry (command.h) owns it from then on; the parser
// (argumentParser.h) checks every call against it.
//
// Mistakes in a syntax are logged and leave it usable: a mandatory argument
// after an optional one is added as optional; a flag with a bad, repeated
// short or repeated long name is not added.
//
// Flags are walked in the order they were added, wherever the parser or the
// log walks them.
#pragma once

#include "qscommon/scripting/argument.h"

#include <wx/file.h>
#include <wx/string.h>

#include <map>
#include <memory>
#include <vector>

// One flag of a syntax.
struct TArgFlagSyntax
{
    // How many flags the syntax had when this one was added.
    int index = 0;
    wxString shortName;
    wxString longName;
    bool mandatory = false;
    TArgType type = eArgNone;
    // "short/long", set by the flag documentation.
    wxString displayName;
    wxString description;
    // When not empty, shown in the call signature in place of the type's
    // generic Lua syntax.
    wxString valueSyntax;
    wxString extraDoc;
};

// Documentation of one argument or return value.
struct TSyntaxDoc
{
    wxString name;
    wxString description;
};

// One example: a caption (empty in the player's commands) and Lua code.
struct TExampleDoc
{
    wxString caption;
    wxString code;
};

class TArgSyntax
{
public:
    TArgSyntax() = default;
    // Complete copies: flags, arguments, documentation, version, texts.
    TArgSyntax(const TArgSyntax& other);
    TArgSyntax& operator=(const TArgSyntax& other);
    ~TArgSyntax() = default;

    // Appends a positional argument (always true). A mandatory argument
    // after an optional one is added as optional, with an error logged.
    bool AddArg(TArgType type, bool mandatory);
    // Adds a flag; false, with an error logged and nothing added, for an
    // empty name, a short name over 3 or a long name under 4 characters, or
    // a short or long name that another flag has already.
    bool AddFlag(const wxString& shortName, const wxString& longName, TArgType type,
                 bool mandatory);

    // Documents the next undocumented positional argument; a warning and
    // nothing added once all are documented. Null texts count as empty.
    void AddArgDoc(const wchar_t* name, const wchar_t* description);
    // Documents a flag, named by its long name (over 3 characters) or its
    // short name. A flag that does not exist logs an error.
    void AddFlagDoc(const wxString& flagName, const wchar_t* description,
                    const wchar_t* valueSyntax = nullptr, const wchar_t* extraDoc = nullptr);
    void AddReturnDoc(const wchar_t* name, const wchar_t* description);
    // AddReturnDoc("true", whenTrue) and AddReturnDoc("false", whenFalse).
    void AddBoolRetDoc(const wchar_t* whenTrue, const wchar_t* whenFalse);
    void AddExampleDoc(const wchar_t* caption, const wchar_t* code);
    void SetMinVersion(const wxString& version) { m_minVersion = version; }

    // A short flag name becomes its long name (true); false, name unchanged,
    // when no flag has it. GetShortFlagName is the reverse.
    bool GetLongFlagName(wxString& name) const;
    bool GetShortFlagName(wxString& name) const;

    // The flag with that long or short name, or null.
    const TArgFlagSyntax* FindFlagByLongName(const wxString& name) const;
    const TArgFlagSyntax* FindFlagByShortName(const wxString& name) const;
    // The flags in the order they were added.
    const std::vector<std::unique_ptr<TArgFlagSyntax>>& GetFlags() const { return m_flags; }

    const std::vector<TArgType>& GetArgTypes() const { return m_argTypes; }
    int GetArgCount() const { return static_cast<int>(m_argTypes.size()); }
    int GetMandatoryCount() const { return m_mandatoryCount; }
    const wxString& GetMinVersion() const { return m_minVersion; }
    const std::vector<TSyntaxDoc>& GetArgDocs() const { return m_argDocs; }
    const std::vector<TSyntaxDoc>& GetReturnDocs() const { return m_returnDocs; }
    const std::vector<TExampleDoc>& GetExamples() const { return m_examples; }

    // The generic Lua syntax of a type ("int", "{x=int,y=int}", ...).
    wxString GetArgTypeAsLuaSyntax(TArgType type) const;
    // The call signature as an HTML fragment:
    // <pre class="command-syntax">name(a [, b], {flags=1, ...})</pre> and a
    // line feed.
    wxString GetLuaSyntax(const wxString& commandName) const;
    // Appends GetLuaSyntax, in UTF-8, to an open file.
    void DumpLuaSyntax(const wxString& commandName, wxFile& file) const;
    // Writes the syntax to the log, message level.
    void Dump() const;
    // Has no effect; every command's syntax fill ends with it.
    void DumpWiki(const wxString& commandName, const wxString& group) const;

    // Forgets flags and arguments; mandatoryCount becomes 0.
    void Clear();

    // Free texts that nothing in the player reads.
    wxString detailedDescription;
    wxString description;

private:
    std::vector<wxString> m_flagNames;
    // The flags, owned, in the order they were added; the maps find them.
    std::vector<std::unique_ptr<TArgFlagSyntax>> m_flags;
    std::map<wxString, TArgFlagSyntax*> m_flagsByShortName;
    std::map<wxString, TArgFlagSyntax*> m_flagsByLongName;
    std::vector<TArgType> m_argTypes;
    int m_mandatoryCount = 0;
    wxString m_minVersion;
    std::vector<TSyntaxDoc> m_argDocs;
    std::vector<TSyntaxDoc> m_returnDocs;
    std::vector<TExampleDoc> m_examples;
};
