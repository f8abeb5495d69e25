// The model importer without GL: the test figure (glTF text written at test
// time) read from a plain file, from a container entry and from memory, in
// the form the model code reads; a sketched model in every format and form
// read (glTF text and binary, COLLADA, DirectX text, binary and both
// compressed forms) comes back with its meshes, bones, animation and node
// tree; files that are no model, cut short, loop their nodes, have a format
// no importer reads or do not exist, and every hostile model file, give one
// warning naming the file and no scene, and the importer reads the next
// file as before. A refusal says whether the machine or the file caused it;
// a child forked from the player that stopped working is tried again, a
// file refused in a worker that had read another in a fresh worker;
// several threads read at once; a model's buffer is read from the game's
// folder only.
#include "modellib/sceneImporter.h"

#include "modellib/model.h"
#include "modellib/sceneImporterInProcess.h"

#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file_test_support.h"
#include "baselib/keys.h"
#include "baselib/log.h"

#include "modelSketch.h"
#include "skinnedModelWriter.h"
#include "support/openWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace modellib;

namespace
{
class SceneImporter : public ::testing::Test
{
protected:
    void SetUp() override { TComposedFileManager::ResetForTests(); }
    void TearDown() override { TComposedFileManager::ResetForTests(); }

    std::string Write(const std::string& name, const std::string& text)
    {
        filetest::WriteFile(dir.Path(name), filetest::Bytes(text.begin(), text.end()));
        return dir.Path(name);
    }

    filetest::TempDir dir{"qvmodel"};
};

// What the model code relies on: the three bones, triangles of the mesh's
// own vertices, normals, at most four weights a vertex, the animation.
void ExpectFigure(const aiScene* scene)
{
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->mRootNode, nullptr);
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    EXPECT_EQ(mesh->mNumFaces, 36u);
    EXPECT_NE(mesh->mNormals, nullptr);
    EXPECT_NE(mesh->mColors[0], nullptr);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
    {
        ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3u);
        for (unsigned k = 0; k < 3; ++k)
            ASSERT_LT(mesh->mFaces[f].mIndices[k], mesh->mNumVertices);
    }
    std::set<std::string> bones;
    std::vector<int> weights(mesh->mNumVertices, 0);
    for (unsigned b = 0; b < mesh->mNumBones; ++b)
    {
        bones.insert(mesh->mBones[b]->mName.C_Str());
        for (unsigned w = 0; w < mesh->mBones[b]->mNumWeights; ++w)
            ++weights[mesh->mBones[b]->mWeights[w].mVertexId];
    }
    EXPECT_EQ(bones, (std::set<std::string>{"Hips", "Chest", "Head"}));
    for (int count : weights)
        EXPECT_EQ(count, 1);
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation* sway = scene->mAnimations[0];
    EXPECT_STREQ(sway->mName.C_Str(), "Sway");
    EXPECT_GT(sway->mDuration, 0.0);
    EXPECT_EQ(sway->mNumChannels, 2u);
}
} // namespace

TEST_F(SceneImporter, ReadsTheFigureFromAFileAContainerEntryAndMemory)
{
    const std::string text = SkinnedModelGltf();
    const std::string plain = Write("Figure.gltf", text);
    TLogCapture log;
    ExpectFigure(ImportScene(wxString::FromUTF8(plain)).get());
    // The name as an outfit may spell it: found without regard to case.
    ExpectFigure(ImportScene(wxString::FromUTF8(dir.Path("figure.GLTF"))).get());

    const TKeySettings keys;
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    wxFileName entry;
    ASSERT_TRUE(writer.AddFile(wxFileName(wxString::FromUTF8(plain)), entry, packed, 0));
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), keys.GetMainContainerKey(), nullptr));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(dir.Name("game.qor"), keys.GetMainContainerKey()));
    ASSERT_TRUE(entry.GetFullPath().EndsWith("#"));
    std::remove(plain.c_str());
    ExpectFigure(ImportScene(entry.GetFullPath()).get());

    ExpectFigure(ImportSceneFromMemory(text.data(), text.size(), "figure.gltf").get());
    EXPECT_EQ(log.Count(eLogWarning) + log.Count(eLogError), 0);
}

TEST_F(SceneImporter, FilesThatAreNoReadableModelGiveAWarningAndNoScene)
{
    TSkinnedModelOptions looped;
    looped.nodeCycle = true;
    const std::string text = SkinnedModelGltf();
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"notamodel.gltf", "This is a letter, not a model.\n"},
        {"truncated.gltf", text.substr(0, text.size() / 2)},
        {"cycle.gltf", SkinnedModelGltf(looped)},
        {"empty.gltf", ""},
        {"figure.qqq", text},
        {"noextension", text},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString path = wxString::FromUTF8(Write(c.name, c.bytes));
        for (bool fromMemory : {false, true})
        {
            TLogCapture log;
            const auto scene =
                fromMemory ? ImportSceneFromMemory(c.bytes.data(), c.bytes.size(), path) : ImportScene(path);
            EXPECT_EQ(scene, nullptr);
            EXPECT_EQ(log.Count(eLogWarning, "Model file \"" + path + "\""), 1);
        }
    }
    TLogCapture log;
    EXPECT_EQ(ImportScene(wxString::FromUTF8(dir.Path("missing.gltf"))), nullptr);
    EXPECT_TRUE(log.Has(eLogWarning, "missing.gltf"));
}

TEST_F(SceneImporter, EveryFormatComesBackWithItsStructure)
{
    for (int format = 0; format < TModelSketch::eFormatCount; ++format)
    {
        // A skinned mesh of two triangles on the root, a plain one on a
        // leaf, a chain of two joints, an animation moving both joints.
        const TModelSketch sketch = FigureSketch(static_cast<TModelSketch::TFormat>(format));
        const std::string name = "sketch" + std::to_string(format) + "." + SketchExtension(sketch.format);
        SCOPED_TRACE(name);
        TLogCapture log;
        const auto scene = ImportScene(wxString::FromUTF8(Write(name, WriteModelSketch(sketch))));
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(log.Count(eLogWarning) + log.Count(eLogError), 0);
        ASSERT_EQ(scene->mNumMeshes, 2u);
        unsigned faces = 0, bones = 0;
        for (unsigned m = 0; m < 2; ++m)
        {
            faces += scene->mMeshes[m]->mNumFaces;
            bones += scene->mMeshes[m]->mNumBones;
            EXPECT_NE(scene->mMeshes[m]->mNormals, nullptr);
        }
        EXPECT_EQ(faces, 3u);
        EXPECT_GE(bones, 1u);
        ASSERT_EQ(scene->mNumAnimations, 1u);
        EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 2u);
        // n0 above n1 above n2, n3 beside n1 (COLLADA puts its scene's
        // own node on top).
        const aiNode* top = scene->mRootNode;
        if (std::string(top->mName.C_Str()) != "n0")
        {
            ASSERT_EQ(top->mNumChildren, 1u);
            top = top->mChildren[0];
        }
        EXPECT_STREQ(top->mName.C_Str(), "n0");
        ASSERT_EQ(top->mNumChildren, 2u);
        EXPECT_STREQ(top->mChildren[0]->mName.C_Str(), "n1");
        EXPECT_STREQ(top->mChildren[1]->mName.C_Str(), "n3");
        ASSERT_EQ(top->mChildren[0]->mNumChildren, 1u);
        EXPECT_STREQ(top->mChildren[0]->mChildren[0]->mName.C_Str(), "n2");
    }
}

TEST_F(SceneImporter, HostileFilesAreRefusedWithOneWarningAndTheNextFileReads)
{
    const std::string figure = SkinnedModelGltf();
    for (const THostileModel& model : HostileModels())
    {
        SCOPED_TRACE(model.shape);
        const wxString path = wxString::FromUTF8(Write(model.name, model.bytes()));
        TLogCapture log;
        EXPECT_EQ(ImportScene(path), nullptr);
        EXPECT_EQ(log.Count(eLogWarning), 1);
        EXPECT_EQ(log.Count(eLogWarning, "Model file \"" + path + "\" cannot be read: "), 1);
        EXPECT_EQ(log.Count(eLogError), 0);
        std::remove(path.utf8_string().c_str());
        ExpectFigure(ImportSceneFromMemory(figure.data(), figure.size(), "figure.gltf").get());
    }
}

// A file refused in a worker that had read another file before is read
// again in a fresh worker (whatever an earlier file left in a worker does
// not decide a file's fate), with one warning; a file read well, or refused
// in a fresh worker, is read once.
TEST_F(SceneImporter, AFileRefusedInAWorkerThatReadAnotherIsReadAgainInAFreshOne)
{
    ASSERT_GT(ReaderProcessId(), 0);
    const std::string figure = SkinnedModelGltf();
    const std::string letter = "This is a letter, not a model.\n";
    std::vector<int> attempts;
    SetImportHooksForTests(
        [&](int attempt, TChildLimits&) {
            attempts.push_back(attempt);
            return 0;
        },
        nullptr);
    TLogCapture log;
    ExpectFigure(ImportSceneFromMemory(figure.data(), figure.size(), "figure.gltf").get());
    EXPECT_EQ(attempts, (std::vector<int>{0}));
    attempts.clear();
    EXPECT_EQ(ImportSceneFromMemory(letter.data(), letter.size(), "letter.gltf"), nullptr);
    EXPECT_EQ(attempts, (std::vector<int>{0, 1})) << "read again in a fresh worker";
    // No worker waits now that has read a file.
    EndIdleWorkers();
    attempts.clear();
    EXPECT_EQ(ImportSceneFromMemory(letter.data(), letter.size(), "letter.gltf"), nullptr);
    EXPECT_EQ(attempts, (std::vector<int>{0})) << "refused in a fresh worker";
    SetImportHooksForTests(nullptr, nullptr);
    EXPECT_EQ(log.Count(eLogWarning, "Model file \"letter.gltf\" cannot be read: "), 2);
    EXPECT_EQ(log.Count(eLogWarning), 2);
}

// A child of a read that stops working (here a child forked from the
// player, without the reader process, waits for a lock that a thread of the
// player held when it was made) is tried again in a new child, which does
// not meet that lock: the figure is read, without a warning.
TEST_F(SceneImporter, AReadWhoseChildStoppedWorkingIsTriedInANewChild)
{
    UseReaderProcess(false);
    std::mutex lock, talk;
    std::condition_variable changed;
    bool held = false, release = false, released = false;
    std::thread holder([&] {
        std::unique_lock<std::mutex> holding(lock);
        std::unique_lock<std::mutex> told(talk);
        held = true;
        changed.notify_all();
        changed.wait(told, [&] { return release; });
        holding.unlock();
        released = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> told(talk);
        changed.wait(told, [&] { return held; });
    }
    std::vector<int> attempts;
    SetImportHooksForTests(
        [&](int attempt, TChildLimits&) {
            attempts.push_back(attempt);
            // Once the first child is gone, the thread lets go of the lock
            // before the next child is made.
            if (attempt == 1)
            {
                std::unique_lock<std::mutex> told(talk);
                release = true;
                changed.notify_all();
                changed.wait(told, [&] { return released; });
            }
            return 0;
        },
        [&] { std::lock_guard<std::mutex> taken(lock); });
    const std::string figure = SkinnedModelGltf();
    TLogCapture log;
    TImportReport report;
    const std::shared_ptr<const aiScene> scene =
        ImportSceneFromMemory(figure.data(), figure.size(), "figure.gltf", &report);
    SetImportHooksForTests(nullptr, nullptr);
    UseReaderProcess(true);
    {
        std::lock_guard<std::mutex> told(talk);
        release = true;
    }
    changed.notify_all();
    holder.join();
    ExpectFigure(scene.get());
    // The stuck first child is followed by a new one. That one may meet a
    // lock of its own at its fork (another thread of this process, the
    // sanitizer's allocator on a busy machine) and be followed by the
    // third, which is what the retries are for.
    ASSERT_GE(attempts.size(), 2u);
    EXPECT_EQ(attempts[0], 0);
    EXPECT_EQ(attempts[1], 1);
    EXPECT_EQ(report.end, TChildEnd::eExited);
    EXPECT_EQ(log.Count(eLogWarning) + log.Count(eLogError), 0);
}

// The game's folder is the working directory, as the player makes it. A
// figure whose buffer lies in the game's folder reads, named as written or
// in another case, by a model path relative or absolute. A figure whose
// buffer climbs out of the game's folder (to a sibling folder, or to the
// file system's root and down again, as written or through a link inside
// the game's folder) is refused with one warning naming the buffer, in the
// reading child as in this process, and nothing in the folder outside is
// opened, read or even listed: the folder outside holds the very buffer
// the figure needs, so a figure that got it would read.
TEST_F(SceneImporter, AModelsBufferIsReadFromTheGamesFolderOnly)
{
    const std::string root = std::filesystem::canonical(dir.Root()).string();
    const std::string game = root + "/game";
    const std::string outside = root + "/outside";
    std::filesystem::create_directories(game + "/models");
    std::filesystem::create_directories(game + "/buffers");
    std::filesystem::create_directories(outside);
    const std::string buffer = SkinnedModelBuffer();
    Write("game/models/figure.bin", buffer);
    Write("game/buffers/Figure.bin", buffer);
    Write("outside/secret.bin", buffer);
    std::filesystem::create_symlink(outside + "/secret.bin", game + "/models/link.bin");
    std::filesystem::create_symlink(outside, game + "/shared");
    std::filesystem::current_path(game);

    const auto model = [&](const std::string& uri) {
        TSkinnedModelOptions options;
        options.bufferUri = uri;
        return SkinnedModelGltf(options);
    };
    for (const std::string uri : {"figure.bin", "FIGURE.BIN", "../buffers/figure.bin"})
        for (const std::string& path : {std::string("models/inside.gltf"), game + "/models/inside.gltf"})
        {
            SCOPED_TRACE(uri + " from " + path);
            Write("game/models/inside.gltf", model(uri));
            TLogCapture log;
            ExpectFigure(ImportScene(wxString::FromUTF8(path)).get());
            EXPECT_EQ(log.Count(eLogWarning) + log.Count(eLogError), 0);
        }

    const std::string down = "../../../../../../../../../../../../../../../../../.." + outside + "/secret.bin";
    const std::string refused[] = {"../../outside/secret.bin", down, "link.bin", "../shared/SECRET.BIN"};
    TOpenWatch watch(outside);
    for (const std::string& uri : refused)
        for (const std::string& path : {std::string("models/climb.gltf"), game + "/models/climb.gltf"})
            for (bool inChild : {true, false})
            {
                SCOPED_TRACE(uri + " from " + path + (inChild ? " in the child" : " in this process"));
                const std::string text = model(uri);
                Write("game/models/climb.gltf", text);
                const wxString name = wxString::FromUTF8(path);
                TLogCapture log;
                const auto scene = inChild ? ImportScene(name)
                                           : ImportSceneInThisProcess(text.data(), text.size(), name);
                EXPECT_EQ(scene, nullptr);
                EXPECT_EQ(log.Count(eLogWarning), 1);
                EXPECT_EQ(log.Count(eLogWarning, "Model file \"" + name + "\" cannot be read: it refers to the file \""),
                          1);
                EXPECT_EQ(log.Count(eLogWarning, wxString::FromUTF8(uri + "\" outside the game's folder; only files "
                                                                          "in the game's folder or container are read")),
                          1);
                EXPECT_EQ(watch.Take(), "");
            }
}

// A refusal says whose doing it was: a file Assimp refuses is the file's;
// no process to read it (the start failed for want of processes or memory)
// and a read over its processor time (which a slow or busy machine makes
// longer) are the machine's.
TEST_F(SceneImporter, ARefusalSaysWhetherTheMachineOrTheFileCausedIt)
{
    const std::string figure = SkinnedModelGltf();
    const std::string letter = "This is a letter, not a model.\n";
    TImportReport report;
    {
        TLogCapture log;
        EXPECT_EQ(ImportSceneFromMemory(letter.data(), letter.size(), "letter.gltf", &report), nullptr);
        EXPECT_EQ(report.end, TChildEnd::eExited);
        EXPECT_FALSE(report.passing);
    }
    for (const int error : {EAGAIN, ENOMEM})
    {
        SCOPED_TRACE(error);
        SetImportHooksForTests([error](int, TChildLimits&) { return error; }, nullptr);
        TLogCapture log;
        report = TImportReport();
        EXPECT_EQ(ImportSceneFromMemory(figure.data(), figure.size(), "figure.gltf", &report), nullptr);
        SetImportHooksForTests(nullptr, nullptr);
        EXPECT_EQ(report.end, TChildEnd::eNotStarted);
        EXPECT_TRUE(report.passing);
        EXPECT_EQ(log.Count(eLogWarning, "Model file \"figure.gltf\" cannot be read: no process could be started to "
                                         "read it ("),
                  1);
    }
    {
        // As a machine too slow or busy for the processor time the read may
        // take: none at all.
        SetImportHooksForTests(
            [](int, TChildLimits& limits) {
                limits.cpuSeconds = 0;
                return 0;
            },
            nullptr);
        TLogCapture log;
        report = TImportReport();
        EXPECT_EQ(ImportSceneFromMemory(figure.data(), figure.size(), "figure.gltf", &report), nullptr);
        SetImportHooksForTests(nullptr, nullptr);
        EXPECT_EQ(report.end, TChildEnd::eOverCpu);
        EXPECT_TRUE(report.passing);
        EXPECT_EQ(log.Count(eLogWarning, "Model file \"figure.gltf\" cannot be read: reading it takes more than 0.0 s "
                                         "of processor time"),
                  1);
    }
    const wxString path = wxString::FromUTF8(Write("figure.gltf", figure));
    report = TImportReport();
    ExpectFigure(ImportScene(path, &report).get());
    EXPECT_EQ(report.end, TChildEnd::eExited);
    EXPECT_FALSE(report.passing);
}

// Reads asked for by several threads at once each get their own child of
// the reader process and their scene.
TEST_F(SceneImporter, SeveralThreadsReadAtOnce)
{
    ASSERT_GT(ReaderProcessId(), 0);
    const std::string figure = SkinnedModelGltf();
    std::vector<std::shared_ptr<const aiScene>> scenes(12);
    std::vector<std::thread> threads;
    TLogCapture log;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = t; i < scenes.size(); i += 4)
                scenes[i] = ImportSceneFromMemory(figure.data(), figure.size(), "figure.gltf");
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& scene : scenes)
        ExpectFigure(scene.get());
    EXPECT_EQ(log.Count(eLogWarning) + log.Count(eLogError), 0);
}
