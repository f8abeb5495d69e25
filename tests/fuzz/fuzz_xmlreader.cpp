// Arbitrary bytes as a project or savegame document of the test schema.
// The first byte picks how they are stored and read:
//   bits 0-1  0 a plain document, 1 a chunked stream, 2 a chunked and
//             enciphered stream, 3 a plain document read in two passes
//   bit 2     the document is a savegame
// The rest is the stored content, read through a file handle as a load
// reads a container entry.
//
// Checks: no crash, hang or unbounded allocation; the nesting scan agrees
// with the parser on every document the parser accepts (parsed only when
// the scan finds it at most 1000 levels deep: the parser recurses once a
// level, and the readers refuse a deeper document before parsing); a
// document that the check walk accepts is also read without error, in one
// pass or two; and whatever a project read leaves in the database, writing
// it, reading that and writing again gives the same text.
#include "fuzzCheck.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "datastruct/quorvellan.h"
#include "datastruct/schema/testschema.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/xmlwriter.h"

#include <rapidxml/rapidxml.hpp>
#include <wx/init.h>
#include <wx/log.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

const char kKey[] = "QVKEYAB";

struct Setup
{
    int fd = -1;
    std::string path;

    Setup()
    {
        fuzzcheck::DiscardLog();
        testschema::PrepareTestSchema();
        fd = memfd_create("fuzz_xmlreader", 0);
        if (fd < 0)
            __builtin_trap();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

void Store(const Setup& setup, const void* data, size_t size)
{
    if (ftruncate(setup.fd, 0) != 0
        || (size > 0 && pwrite(setup.fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();
}

bool Open(const Setup& setup, TQpfFile& file, long flags, bool saveGame)
{
    if (!file.OpenRead(wxFileName(wxString::FromUTF8(setup.path))))
        return false;
    file.SetContentFlags(flags);
    file.SetKey(kKey);
    file.SetSaveGame(saveGame);
    return true;
}

// The deepest element nesting of a parsed tree, walked without recursion.
int TreeDepth(rapidxml::xml_node<char>* root)
{
    int deepest = 0;
    std::vector<std::pair<rapidxml::xml_node<char>*, int>> stack;
    for (auto* n = root->first_node(); n; n = n->next_sibling())
        stack.emplace_back(n, 0);
    while (!stack.empty())
    {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->type() != rapidxml::node_element)
            continue;
        // An element's children sit one level deeper, whether or not it
        // has any: an element with an end tag opens a level.
        bool hasEndTag = node->first_node() != nullptr;
        if (hasEndTag && depth + 1 > deepest)
            deepest = depth + 1;
        for (auto* child = node->first_node(); child; child = child->next_sibling())
            stack.emplace_back(child, depth + 1);
    }
    return deepest;
}

// The deepest nesting the check below hands to the parser: far deeper than
// any reader accepts (kXmlMaxNesting), and shallow enough that the parser's
// recursion, one level of it per element level, stays well within the stack.
constexpr int kCheckedNesting = 1000;

// The nesting scan never counts less than the parser builds. Like the
// readers, the check parses only what the scan finds within its bound: a
// deeper text (120,000 levels, say) would exhaust the stack in the parser,
// which the readers never let see it. A scan that counted too little for
// such a text would let it through, and the parser's overflow shows that.
void CheckNestingScan(const uint8_t* data, size_t size)
{
    std::string scanned(reinterpret_cast<const char*>(data), size);
    std::string parsed = scanned;
    const int scan = TXMLDocument::NestingDepth(scanned.c_str(), kCheckedNesting);
    if (scan > kCheckedNesting)
        return;
    rapidxml::xml_document<char> document;
    try
    {
        document.parse<rapidxml::parse_default>(parsed.data());
    }
    catch (const rapidxml::parse_error&)
    {
        return;
    }
    if (TreeDepth(&document) > scan)
        __builtin_trap();
}

// The project document the database writes.
std::string Write(TQuorvellan& db)
{
    TXMLStringWriter writer;
    if (!db.SaveData(writer, nullptr) || !writer.FinishWrite())
        __builtin_trap();
    return std::string(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Setup& setup = Get();
    const int form = data[0] & 3;
    const bool saveGame = (data[0] & 4) != 0;
    const uint8_t* content = data + 1;
    const size_t contentSize = size - 1;
    const int root = saveGame ? kXMLRootSaveGame : kXMLRootProject;
    long flags = 0;
    if (form == 1)
        flags = eContentCompressedChunks;
    else if (form == 2)
        flags = eContentCompressedChunks | eContentEncrypted;
    if (form == 0 || form == 3)
        CheckNestingScan(content, contentSize);
    Store(setup, content, contentSize);

    testschema::TTestDatabase db;
    TXMLProjectReader reader(&db);
    TQpfFile file;
    if (!Open(setup, file, flags, saveGame))
        __builtin_trap();

    // What the check walk accepts (the whole document, as the database's
    // load checks it before it empties anything), every pass reads.
    bool checked = false; // stays false when the text does not parse
    reader.SetBeforeWalk([&](const TXMLDocument& document) {
        checked = reader.Walk(document, saveGame, root, eLoadingTypeComplete, nullptr, nullptr,
                              nullptr, false);
        return true;
    });
    bool ok;
    if (form == 3)
    {
        ok = reader.ReadXMLDoc(file, kKey, root, eLoadingTypePreload, nullptr, nullptr, nullptr, 5);
        reader.SetBeforeWalk(nullptr);
        ok = reader.ReadXMLDoc(file, kKey, root, eLoadingTypeFromPreload, nullptr, nullptr, nullptr, 5) && ok;
        TXMLProjectReader::ReleaseKeptDocument();
    }
    else
    {
        ok = reader.ReadXMLDoc(file, kKey, root, eLoadingTypeComplete, nullptr, nullptr, nullptr, 5);
    }
    if (checked && !ok)
        __builtin_trap();
    db.SetupParents();
    db.SortLinks();

    // The writer's text is a fixed point of reading and writing (compared
    // as bytes: texts from the input need not be valid UTF-8).
    if (ok && !saveGame)
    {
        const std::string first = Write(db);
        Store(setup, first.data(), first.size());
        testschema::TTestDatabase copy;
        TXMLProjectReader again(&copy);
        TQpfFile written;
        if (!Open(setup, written, 0, false)
            || !again.ReadXMLDoc(written, wxString(), kXMLRootProject, eLoadingTypeComplete, nullptr,
                                 nullptr, nullptr, 5))
            __builtin_trap();
        copy.SetupParents();
        if (Write(copy) != first)
            __builtin_trap();
    }
    // Whatever version the document named, the schema is the current one
    // again for the next input.
    db.InitWithVersion(testschema::kCurrentVersion);
    db.RemoveTempData();
    return 0;
}
