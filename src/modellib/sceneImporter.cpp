#include "modellib/sceneImporter.h"

#include "modellib/importProcess.h"
#include "modellib/model.h"
#include "modellib/sceneImporterInProcess.h"
#include "modellib/sceneTransfer.h"

#include "baselib/charholder.h"
#include "baselib/composedfileManager.h"
#include "baselib/memfile.h"
#include "baselib/xmlnesting.h"
#include "baselib/log.h"
#include "baselib/pathlookup.h"

#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/config.h>
#include <assimp/postprocess.h>

#include <wx/filename.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace modellib
{

namespace
{
// The pseudo-path suffix after a file's own extension: "#c#001#00012#".
constexpr size_t kPseudoSuffixLength = 13;

// The largest model file read, and the deepest nesting of its text that
// Assimp's parsers (which recurse per level) are given.
constexpr long kMaxModelBytes = 64L << 20;
constexpr int kMaxModelNesting = 256;

// The formats read: glTF 2 (text and binary), COLLADA and DirectX.
const char* const kFormats[] = {"gltf", "glb", "dae", "x"};

constexpr unsigned kPostProcessing = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenSmoothNormals |
                                     aiProcess_LimitBoneWeights | aiProcess_SplitByBoneCount | aiProcess_FlipUVs |
                                     aiProcess_ValidateDataStructure;

// What Assimp may open: the model's bytes under the name it was given, and
// plain files of the game's folder (the working directory, which the player
// makes the game's folder at its start), read through our file layer. A
// file the model refers to that lies outside the game's folder (an absolute
// path elsewhere, ".." climbing out, a link leading out) is not opened, nor
// is any folder outside listed: the first such name is kept, and the model
// is refused with it whatever Assimp makes of the missing file. A pseudo
// path is not served: container entries carry no names a model could refer
// to.
class TGameIOSystem : public Assimp::IOSystem
{
public:
    TGameIOSystem(std::string name, const void* data, size_t size)
        : m_name(std::move(name)), m_data(static_cast<const uint8_t*>(data)), m_size(size)
    {
        if (char* folder = getcwd(nullptr, 0))
        {
            m_folder = folder;
            std::free(folder);
        }
    }

    bool Exists(const char* file) const override
    {
        if (!file)
            return false;
        if (m_name == file)
            return true;
        std::string found;
        return Find(file, found) == TPathInside::eFound;
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (!file || !mode || std::string(mode).find_first_of("wa+") != std::string::npos)
            return nullptr;
        if (m_name == file)
            return new Assimp::MemoryIOStream(m_data, m_size, false);
        std::string found;
        const TPathInside where = Find(file, found);
        if (where == TPathInside::eOutside && m_outside.empty())
            m_outside = file;
        if (where != TPathInside::eFound)
            return nullptr;
        auto bytes = std::make_unique<TMemoryFile>();
        TComposedFileManager::GetMemoryFile(*bytes, wxFileName(TextFromUtf8(found)), kMaxModelBytes);
        if (bytes->GetSize() <= 0)
            return nullptr;
        const size_t size = static_cast<size_t>(bytes->GetSize());
        auto* block = reinterpret_cast<uint8_t*>(bytes->GetBuffer());
        bytes->DetachBuffer();
        // The stream owns the block (freed with delete[], as it was made).
        return new Assimp::MemoryIOStream(block, size, true);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

    // The first file asked for that lies outside the game's folder; empty
    // when there was none.
    const std::string& Outside() const { return m_outside; }

private:
    TPathInside Find(const char* file, std::string& found) const
    {
        TComposedFileInfo info;
        const wxString path = TextFromUtf8(file);
        if (path.empty() || TComposedFileManager::GetComposedFileInfo(wxFileName(path), info))
            return TPathInside::eMissing;
        return FindPathInside(m_folder, file, found);
    }

    std::string m_name;
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    std::string m_folder;
    std::string m_outside;
};

// The deepest nesting of brackets and braces in JSON-like text (strings
// skipped); counting stops at `limit` + 1.
int BracketDepth(const char* text, size_t size, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size && deepest <= limit; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

// The nesting of the model's text as its format's parser sees it: the JSON
// of a glTF file (the JSON chunk of a binary one), the elements of a
// COLLADA document, the braces of a DirectX text file; 0 for binary DirectX.
int ModelNesting(const std::string& extension, const char* data, size_t size)
{
    if (extension == "dae")
        return XmlNestingDepth(std::string(data, size).c_str(), kMaxModelNesting);
    if (extension == "x")
        return size >= 12 && std::string(data + 8, 4) == "txt " ? BracketDepth(data, size, kMaxModelNesting) : 0;
    if (extension == "glb")
    {
        if (size < 20)
            return 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        const size_t length = static_cast<size_t>(bytes[12]) | static_cast<size_t>(bytes[13]) << 8 |
                              static_cast<size_t>(bytes[14]) << 16 | static_cast<size_t>(bytes[15]) << 24;
        return BracketDepth(data + 20, std::min(length, size - 20), kMaxModelNesting);
    }
    return BracketDepth(data, size, kMaxModelNesting);
}

// The file name Assimp sees: a plain path as it is, a pseudo path without
// its suffix, so that its extension is the file's own.
wxString NameForImporter(const wxString& path)
{
    TComposedFileInfo info;
    if (TComposedFileManager::GetComposedFileInfo(wxFileName(path), info) && path.length() > kPseudoSuffixLength)
        return path.Left(path.length() - kPseudoSuffixLength);
    return path;
}

// Whether the file is of a format read, and its text not nested too
// deeply; false after the warning.
bool Admitted(const wxString& path, const wxString& name, const void* data, size_t size)
{
    const wxString extension = wxFileName(name).GetExt().Lower();
    if (std::find(std::begin(kFormats), std::end(kFormats), extension) == std::end(kFormats))
    {
        QLOG_WARNING("Model file \"%s\" is not of a model format that can be read.", path);
        return false;
    }
    if (ModelNesting(extension.utf8_string(), static_cast<const char*>(data), size) > kMaxModelNesting)
    {
        QLOG_WARNING("Model file \"%s\" cannot be read: it is nested more than %d levels deep.", path,
                     kMaxModelNesting);
        return false;
    }
    return true;
}

// At most the first `limit` bytes of UTF-8 text, not cutting a character.
std::string CutUtf8(const std::string& text, size_t limit)
{
    return text.substr(0, Utf8CutLength(text.data(), text.size(), limit));
}

// Assimp's scene of the bytes, owned by `importer`; null with Assimp's
// reason in `error`.
const aiScene* ReadWithAssimp(Assimp::Importer& importer, const std::string& name, const void* data, size_t size,
                              std::string& error)
{
    auto* files = new TGameIOSystem(name, data, size);
    importer.SetIOHandler(files);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyInteger(AI_CONFIG_PP_LBW_MAX_WEIGHTS, 4);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBBC_MAX_BONES, kMaxBones);
    const aiScene* scene = nullptr;
    bool thrown = false;
    try
    {
        scene = importer.ReadFile(name, kPostProcessing);
    }
    catch (const std::exception& exception)
    {
        error = exception.what();
        thrown = true;
    }
    // A file outside the game's folder refuses the model, whatever Assimp
    // made of its absence. The name is cut short so that the reason stays
    // whole in the child's answer.
    if (!files->Outside().empty())
    {
        constexpr size_t kNameShown = 200;
        const std::string& outside = files->Outside();
        error = "it refers to the file \"" +
                (outside.size() <= kNameShown ? outside : CutUtf8(outside, kNameShown) + "...") +
                "\" outside the game's folder; only files in the game's folder or container are read";
        return nullptr;
    }
    if (thrown)
        return nullptr;
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
    {
        error = importer.GetErrorString();
        return nullptr;
    }
    return scene;
}

// What the child process hands back: 'S' and the scene's data (exit code
// 0), or 'E' and the reason there is none (exit code kNoSceneCode, so that
// the worker that refused the file does no other: importProcess.h).
constexpr char kSceneFollows = 'S';
constexpr char kNoScene = 'E';
constexpr int kNoSceneCode = 2;
// The longest reason taken from the child.
constexpr size_t kMaxReason = 400;

// The child's side of an import: Assimp reads the bytes, and the scene goes
// to the parent through `out`, small records gathered in blocks of 64 kB,
// large arrays written as they are (a copy of them would count against the
// child's memory).
std::function<int(int, TChildLimits&)> s_beforeForkHook;
std::function<void()> s_inChildHook;

int ImportInChild(int out, const std::string& name, const void* data, size_t size)
{
    if (s_inChildHook)
        s_inChildHook();
    constexpr size_t kBlock = 64u << 10;
    std::string error;
    Assimp::Importer importer;
    const aiScene* scene = ReadWithAssimp(importer, name, data, size, error);
    std::string pending;
    if (scene)
    {
        pending.reserve(kBlock);
        pending.push_back(kSceneFollows);
        bool sent = false;
        const bool written = WriteSceneData(
            *scene,
            [&](const void* bytes, size_t length) {
                if (pending.size() + length <= kBlock)
                {
                    pending.append(static_cast<const char*>(bytes), length);
                    return true;
                }
                sent = true;
                if (!WriteAll(out, pending.data(), pending.size()))
                    return false;
                pending.clear();
                if (length >= kBlock)
                    return WriteAll(out, bytes, length);
                pending.append(static_cast<const char*>(bytes), length);
                return true;
            },
            error);
        if (written)
            return WriteAll(out, pending.data(), pending.size()) ? 0 : 1;
        // A scene refused is refused before anything of it is written.
        if (sent)
            return 1;
        pending.clear();
    }
    pending.push_back(kNoScene);
    pending.append(CutUtf8(error, kMaxReason));
    return WriteAll(out, pending.data(), pending.size()) ? kNoSceneCode : 1;
}

// The work the reader process's children know by this kind.
const bool kImportRegistered = RegisterChildWork("model", ImportInChild);

// The bounds of a read of `size` bytes. Memory and output are the file's
// alone: 160 MB for the reading process and 32 MB of output the player
// holds meanwhile (or once the work has ended the output and the scene read
// from it) keep a read within 256 MB above the file. Processor time and the
// wait are the machine's too (a busy machine spends more of both on the
// same read): 1.5 s and 10 s, and for each MB of the file what reading a
// MB of the costliest legitimate formats takes on a busy machine (COLLADA
// and DirectX text: up to 0.165 s at load 36), with room to spare, so
// that a large legitimate file is read on a slow or busy machine (a
// refusal by them is the machine's all the same: read again when next
// needed).
TChildLimits ReadLimits(size_t size)
{
    constexpr double kCpuSecondsPerMB = 0.25;
    constexpr double kWaitSecondsPerMB = 1.0;
    const double megabytes = static_cast<double>(size) / (1024.0 * 1024.0);
    TChildLimits limits;
    limits.cpuSeconds += kCpuSecondsPerMB * megabytes;
    limits.waitSeconds += kWaitSecondsPerMB * megabytes;
    return limits;
}

// Whether a read's end may owe something to the worker that did it rather
// than to the file: the file refused by Assimp or by the player's check of
// its data, the importer failed or crashed. (The bounds are not: the
// memory and output bounds are the file's, and processor time and the wait
// are the machine's, read again anyway.)
bool RefusedByTheReader(const TChildOutcome& outcome)
{
    return outcome.end == TChildEnd::eExited || (outcome.end == TChildEnd::eCrashed && !EndedByTheMachine(outcome));
}

std::shared_ptr<const aiScene> Import(const wxString& path, const wxString& name, const void* data, size_t size,
                                      TImportReport* report)
{
    if (!Admitted(path, name, data, size))
        return nullptr;
    const std::string importerName = name.utf8_string();
    std::string reason;
    std::unique_ptr<aiScene> scene;
    bool passing = false;
    try
    {
        // The scene, read from what a child that exited with 0 wrote; the
        // reason there is none.
        std::string taken;
        TChildRun run;
        run.accept = [&](const std::string& output) {
            scene.reset();
            taken.clear();
            if (output.empty() || output[0] != kSceneFollows)
                taken = "the importer gave no answer";
            else
                scene = ReadSceneData(output.data() + 1, output.size() - 1, taken);
            return scene != nullptr;
        };
        // A read whose process stopped working was stuck (a child forked
        // from the player, on a lock that another thread of the player held
        // at the fork; the file holds nothing that makes a reader wait): a
        // new child does not meet that lock again. A file refused in a
        // worker that had read other files before is read again in a fresh
        // one, so that nothing an earlier file left in the worker decides
        // this file's fate. Twice more at the most, so that a read stays
        // bounded.
        TChildOutcome outcome;
        TChildLimits limits;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            limits = ReadLimits(size);
            const int failed = s_beforeForkHook ? s_beforeForkHook(attempt, limits) : 0;
            if (failed != 0)
            {
                outcome = TChildOutcome();
                outcome.startError = failed;
                break;
            }
            outcome = RunInChildProcess("model", importerName, data, size, limits, run);
            const bool read = outcome.end == TChildEnd::eExited && outcome.exitCode == 0 && scene;
            if (outcome.end == TChildEnd::eStalled)
                continue;
            if (!read && outcome.reused && !run.freshWorker && RefusedByTheReader(outcome))
            {
                run.freshWorker = true;
                continue;
            }
            break;
        }
        passing = EndedByTheMachine(outcome);
        if (report)
        {
            report->end = outcome.end;
            report->cpuSeconds = outcome.cpuSeconds;
            report->peakBytes = outcome.peakBytes;
        }
        reason = DescribeChildEnd(outcome, limits);
        const std::string& output = outcome.output;
        if (outcome.end == TChildEnd::eExited && outcome.exitCode == kNoSceneCode && !output.empty() &&
            output[0] == kNoScene)
            reason = output.substr(1);
        else if (reason.empty() && !scene)
            reason = taken;
    }
    catch (const std::bad_alloc&)
    {
        scene.reset();
        reason = "there is not enough memory to read it";
        passing = true;
    }
    if (report)
        report->passing = !scene && passing;
    if (!scene)
    {
        QLOG_WARNING("Model file \"%s\" cannot be read: %s", path, TextFromUtf8(reason));
        return nullptr;
    }
    return std::shared_ptr<const aiScene>(scene.release());
}
} // namespace

std::shared_ptr<const aiScene> ImportScene(const wxString& path, TImportReport* report)
{
    TMemoryFile bytes;
    TComposedFileManager::GetMemoryFile(bytes, wxFileName(path), kMaxModelBytes);
    if (bytes.GetSize() <= 0)
    {
        QLOG_WARNING("Model file \"%s\" cannot be read: it is missing or empty.", path);
        return nullptr;
    }
    return Import(path, NameForImporter(path), bytes.GetBuffer(), static_cast<size_t>(bytes.GetSize()), report);
}

std::shared_ptr<const aiScene> ImportSceneFromMemory(const void* data, size_t size, const wxString& name,
                                                     TImportReport* report)
{
    if (!data || size == 0)
    {
        QLOG_WARNING("Model file \"%s\" cannot be read: it is missing or empty.", name);
        return nullptr;
    }
    return Import(name, name, data, size, report);
}

std::shared_ptr<const aiScene> ImportSceneInThisProcess(const void* data, size_t size, const wxString& name)
{
    if (!data || size == 0 || !Admitted(name, name, data, size))
        return nullptr;
    Assimp::Importer importer;
    std::string error;
    if (!ReadWithAssimp(importer, name.utf8_string(), data, size, error))
    {
        QLOG_WARNING("Model file \"%s\" cannot be read: %s", name, TextFromUtf8(error));
        return nullptr;
    }
    return std::shared_ptr<const aiScene>(importer.GetOrphanedScene());
}

void SetImportHooksForTests(std::function<int(int attempt, TChildLimits& limits)> beforeFork,
                            std::function<void()> inChild)
{
    s_beforeForkHook = std::move(beforeFork);
    s_inChildHook = std::move(inChild);
}

} // namespace modellib
