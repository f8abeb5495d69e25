// Skeletal animation: the bone matrices of a 60-bone chain (100 keys per
// channel for position, rotation and scaling) over 100 frames of steady
// playback, beside a bare GLM loop of the same maths (key search from the
// last key, interpolation, the chain's globals top-down, bone matrices).
// Target: the animator at most 3 times the bare loop.
//
// Model files read as the player reads them (BM_ModelFile/<file>): each
// hostile file of tools/fixtures/modelSketch.h; and legitimate ones: the
// demo's figure, meshes of 300,000 skinned vertices (binary glTF, 11 MB)
// and of 600,000 in binary and text glTF, COLLADA and DirectX text (22, 29,
// 13 and 15 MB), and of 1.5 million in binary glTF (54 MB), which is more
// than the player reads. Target: within 2 s of processor time (the
// importing child's and the player's) and 256 MB of memory above the file
// (the child's peak above its start plus the player's peak growth during
// the read, as if both came at once); a legitimate file accepted, and the
// one larger than the player reads refused with the memory warning. Each
// read runs in a fresh process of the bench program with the player's heap
// settings and a reader process of its own, as the player starts it
// (ModelFileChild). Counters: legitimate and refused (1 or 0), file_mb,
// child_cpu_s, player_cpu_s (the player's and its reader's), cpu_s (the
// two together), child_peak_mb, player_peak_mb, meets; the label is how
// the child ended and the reason the warning gives (and each condition
// that failed).
// BM_ModelSceneDataFullest measures the player's side of the largest
// hand-over (below).
//
// Model reads of a grown player (BM_ModelReadsOfAGrownPlayer): sixteen
// model characters reading sixteen files beside sixteen characters sharing
// one file (the model container reads a file once and shares its scene:
// one read and fifteen look-ups of the path), in a player of 400 MB (heap
// touched, as a player grows with its game). Each read is a work of a
// worker of the reader process, started while the player was small, so the
// size of the player costs nothing, and the worker reads file after file.
// Target: at most 10 ms of processor time a file more (the sixteen reads
// against the one, over the fifteen reads more), counting the player's
// process (every thread), the reader's (which forks the workers) and each
// read's in its worker (a fresh worker's from its start). Measured in a process of its own (bench_child.h) that
// starts its reader first, as the player's main does, then grows; nine
// rounds, the order of the two sides alternating. Counters:
// extra_ms_per_file (the median of the rounds' own), subject_ms and
// baseline_ms (medians), fork_ms_per_file (the same, with each read forked
// from the grown player, as every read was made before the reader process;
// three rounds), player_mb, meets.
#include "bench_child.h"
#include "bench_timing.h"

#include "modellib/animator.h"
#include "modellib/importProcess.h"
#include "modellib/sceneBuilder.h"
#include "modellib/sceneImporter.h"
#include "modellib/sceneTransfer.h"

#include "baselib/log.h"
#include "qsplayer/main/shell.h"

#include "modelSketch.h"
#include "skinnedModelWriter.h"

#include <assimp/material.h>
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kBones = 60;
constexpr int kKeys = 100;
constexpr int kFrames = 100;
constexpr double kDuration = 99;
constexpr double kTicksPerSecond = 25;
constexpr double kTarget = 3.0;

float KeyValue(int bone, int key, int axis)
{
    return std::sin(0.1f * static_cast<float>(key) + 0.3f * static_cast<float>(bone) + static_cast<float>(axis)) * 0.1f;
}

std::unique_ptr<aiScene> ChainScene()
{
    using namespace scenes;
    aiNode* child = nullptr;
    for (int b = kBones - 1; b >= 0; --b)
        child = Node(("bone" + std::to_string(b)).c_str(), Translation(0, 0.1f, 0), {},
                     child ? std::vector<aiNode*>{child} : std::vector<aiNode*>{});
    std::vector<aiVector3D> positions;
    std::vector<aiBone*> bones;
    std::vector<aiNodeAnim*> channels;
    for (int b = 0; b < kBones; ++b)
    {
        positions.emplace_back(0, 0.1f * static_cast<float>(b), 0);
        bones.push_back(Bone(("bone" + std::to_string(b)).c_str(), {aiVertexWeight(static_cast<unsigned>(b), 1)},
                             Translation(0, -0.1f * static_cast<float>(b + 1), 0)));
        std::vector<aiVectorKey> moves, scales;
        std::vector<aiQuatKey> turns;
        for (int k = 0; k < kKeys; ++k)
        {
            const double time = k;
            moves.emplace_back(time, aiVector3D(KeyValue(b, k, 0), 0.1f + KeyValue(b, k, 1), KeyValue(b, k, 2)));
            turns.emplace_back(time, aiQuaternion(aiVector3D(0, 0, 1), KeyValue(b, k, 3)));
            scales.emplace_back(time, aiVector3D(1 + KeyValue(b, k, 4), 1, 1));
        }
        channels.push_back(Channel(("bone" + std::to_string(b)).c_str(), moves, turns, scales));
    }
    std::vector<std::vector<unsigned>> faces;
    for (unsigned f = 0; f + 2 < static_cast<unsigned>(kBones); f += 3)
        faces.push_back({f, f + 1, f + 2});
    aiMesh* mesh = Mesh(positions, faces);
    SetBones(mesh, bones);
    return Scene(Node("root", aiMatrix4x4(), {0}, {child}), {mesh}, 1,
                 {Animation("wave", kDuration, kTicksPerSecond, channels)});
}

// The same maths on GLM types, as a hand-written loop would do it.
struct BareChain
{
    struct Channel
    {
        std::vector<double> times;
        std::vector<glm::vec3> positions;
        std::vector<glm::quat> rotations;
        std::vector<glm::vec3> scalings;
        unsigned cache[3] = {0, 0, 0};
    };
    std::vector<Channel> channels;
    std::vector<glm::mat4> offsets;
    std::vector<glm::mat4> globals;
    std::vector<glm::mat4> bones;
    glm::mat4 inverseMesh{1.0f};
    double lastTime = 0;

    explicit BareChain(const aiScene& scene)
    {
        const aiAnimation* animation = scene.mAnimations[0];
        for (unsigned c = 0; c < animation->mNumChannels; ++c)
        {
            const aiNodeAnim* source = animation->mChannels[c];
            Channel channel;
            for (unsigned k = 0; k < source->mNumPositionKeys; ++k)
            {
                channel.times.push_back(source->mPositionKeys[k].mTime);
                const aiVector3D& p = source->mPositionKeys[k].mValue;
                channel.positions.emplace_back(p.x, p.y, p.z);
                const aiQuaternion& q = source->mRotationKeys[k].mValue;
                channel.rotations.emplace_back(q.w, q.x, q.y, q.z);
                const aiVector3D& s = source->mScalingKeys[k].mValue;
                channel.scalings.emplace_back(s.x, s.y, s.z);
            }
            channels.push_back(channel);
        }
        for (unsigned b = 0; b < scene.mMeshes[0]->mNumBones; ++b)
        {
            const aiMatrix4x4& m = scene.mMeshes[0]->mBones[b]->mOffsetMatrix;
            offsets.push_back(glm::transpose(glm::mat4(m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2,
                                                       m.c3, m.c4, m.d1, m.d2, m.d3, m.d4)));
        }
        globals.resize(channels.size());
        bones.resize(channels.size());
    }

    unsigned Find(const Channel& channel, double t, unsigned start) const
    {
        unsigned k = start;
        while (k + 1 < channel.times.size() && t >= channel.times[k + 1])
            ++k;
        return k;
    }

    void Pose(long time)
    {
        const double t = std::fmod(static_cast<double>(time) / 1000.0 * kTicksPerSecond, kDuration);
        const bool forward = t >= lastTime;
        for (size_t c = 0; c < channels.size(); ++c)
        {
            Channel& channel = channels[c];
            const unsigned n = static_cast<unsigned>(channel.times.size());
            const unsigned k = Find(channel, t, forward ? channel.cache[0] : 0);
            const unsigned next = (k + 1) % n;
            double dt = channel.times[next] - channel.times[k];
            if (dt < 0)
                dt += kDuration;
            const float f = dt > 0 ? static_cast<float>((t - channel.times[k]) / dt) : 0.0f;
            channel.cache[0] = channel.cache[1] = channel.cache[2] = k;
            const glm::vec3 position = glm::mix(channel.positions[k], channel.positions[next], f);
            const glm::quat rotation = glm::slerp(channel.rotations[k], channel.rotations[next], f);
            const glm::vec3& scaling = channel.scalings[k];
            glm::mat4 local = glm::mat4_cast(rotation);
            local[0] *= scaling.x;
            local[1] *= scaling.y;
            local[2] *= scaling.z;
            local[3] = glm::vec4(position, 1.0f);
            globals[c] = c == 0 ? local : globals[c - 1] * local;
        }
        lastTime = t;
        for (size_t b = 0; b < bones.size(); ++b)
            bones[b] = inverseMesh * globals[b] * offsets[b];
    }
};

void BM_ModelBoneMatrices(benchmark::State& state)
{
    const std::unique_ptr<aiScene> scene = ChainScene();
    modellib::Animator animator(scene.get(), 0);
    BareChain bare(*scene);
    long subjectTime = 0, baselineTime = 0;
    auto subject = [&] {
        for (int frame = 0; frame < kFrames; ++frame, subjectTime += 40)
        {
            animator.UpdateAnimation(subjectTime, kTicksPerSecond);
            benchmark::DoNotOptimize(animator.GetBoneMatrices(scene->mRootNode, 0).data());
        }
    };
    auto baseline = [&] {
        for (int frame = 0; frame < kFrames; ++frame, baselineTime += 40)
        {
            bare.Pose(baselineTime);
            benchmark::DoNotOptimize(bare.bones.data());
        }
    };
    bench_timing::TPairTiming timing(state, bench_timing::TGoal::eTimeAtMost, kTarget, "bare GLM loop");
    timing.WarmUp(subject, baseline);
    for (auto _ : state)
        timing.Run(subject, baseline);
    timing.Report();
}
BENCHMARK(BM_ModelBoneMatrices)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(101);

// --- model files ---

constexpr double kMaxCpuSeconds = 2.0;
constexpr double kMaxMegabytes = 256.0;

long StatusKb(const char* name)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(name), name) == 0)
            return std::strtol(line.c_str() + std::strlen(name), nullptr, 10);
    return 0;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time of the process `pid` (its clock; 0 when unknown).
double ProcessClockSeconds(pid_t pid)
{
    clockid_t clock{};
    timespec now{};
    if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

const char* EndName(modellib::TChildEnd end)
{
    switch (end)
    {
    case modellib::TChildEnd::eExited:
        return "exited";
    case modellib::TChildEnd::eCrashed:
        return "crashed";
    case modellib::TChildEnd::eOverCpu:
        return "over processor time";
    case modellib::TChildEnd::eOverMemory:
        return "over memory";
    case modellib::TChildEnd::eOverOutput:
        return "over output";
    case modellib::TChildEnd::eStalled:
        return "stopped working";
    case modellib::TChildEnd::eOverTime:
        return "over time";
    case modellib::TChildEnd::eNotSetUp:
        return "not set up";
    case modellib::TChildEnd::eNotStarted:
        break;
    }
    return "not read";
}

// Freed memory goes back to the system and the peak is reset, so that the
// peak growth from here counts what follows; the resident size now in kB.
long ResetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS:");
}

double PeakGrowthMb(long startKb)
{
    return static_cast<double>(StatusKb("VmHWM:") - startKb) / 1024.0;
}

// How a file of the list is to be read.
enum class TExpect
{
    eEither,   // a hostile file: accepted or refused, within the bounds
    eAccepted, // a legitimate file the player reads
    eRefused,  // a legitimate file larger than the player reads (README)
};

struct TModelFileCase
{
    THostileModel file;
    TExpect expect;
};

std::vector<TModelFileCase> ModelFileCases();

// What a read in a child process measured.
struct TModelRead
{
    bool refused = true;
    double childCpu = 0, playerCpu = 0, childPeak = 0, playerPeak = 0, fileBytes = 0;
    std::string label;
};

// The read, in a process of its own (bench_child.h) with the player's heap
// settings, as the player reads a model: the importing child is forked from
// a process like the player's, not from the bench program, whose heap (kept
// whole, no mappings, what earlier benchmarks left in it) the fork would
// share and copy page by page. Reports "refused child_cpu player_cpu
// child_peak player_peak file_bytes" and then the label: how the child ended and the
// warning's reason.
int ModelFileChild(const std::vector<std::string>& arguments, std::FILE* report)
{
    const std::vector<TModelFileCase> cases = ModelFileCases();
    const size_t index = arguments.size() == 1 ? std::strtoul(arguments[0].c_str(), nullptr, 10) : cases.size();
    if (index >= cases.size())
        return 2;
    SetPlayerHeap();
    modellib::StartReaderProcess();
    const std::string bytes = cases[index].file.bytes();
    TLogCapture log;
    const long startKb = ResetPeak();
    // The player's processor time and its reader's.
    const pid_t reader = modellib::ReaderProcessId();
    const double cpuStart = ProcessCpuSeconds() + ProcessClockSeconds(reader);
    modellib::TImportReport read;
    const bool refused = !modellib::ImportSceneFromMemory(bytes.data(), bytes.size(),
                                                          wxString::FromUTF8(cases[index].file.name), &read);
    const double playerCpu = ProcessCpuSeconds() + ProcessClockSeconds(reader) - cpuStart;
    const double playerPeak = PeakGrowthMb(startKb);
    std::string label = EndName(read.end);
    for (const TLogCapture::Record& record : log.Records())
        if (record.level == eLogWarning)
            label += ": " + record.message.utf8_string().substr(record.message.utf8_string().find(": ") + 2);
    std::fprintf(report, "%d %.6f %.6f %.3f %.3f %zu\n%s\n", refused ? 1 : 0, read.cpuSeconds, playerCpu,
                 static_cast<double>(read.peakBytes) / (1024.0 * 1024.0), playerPeak, bytes.size(), label.c_str());
    return 0;
}

const bool kModelFileChild = bench_child::Register("model-file", ModelFileChild);

void BM_ModelFile(benchmark::State& state, size_t index, TExpect expect)
{
    TModelRead read;
    for (auto _ : state)
    {
        std::string report;
        int refused = 1;
        if (!bench_child::Run("model-file", {std::to_string(index)}, report)
            || std::sscanf(report.c_str(), "%d %lf %lf %lf %lf %lf", &refused, &read.childCpu, &read.playerCpu,
                           &read.childPeak, &read.playerPeak, &read.fileBytes)
                   != 6)
            return state.SkipWithError(("the reading process failed: " + report).c_str());
        read.refused = refused != 0;
        const size_t line = report.find('\n');
        read.label = line == std::string::npos ? std::string() : report.substr(line + 1);
        while (!read.label.empty() && read.label.back() == '\n')
            read.label.pop_back();
        state.SetIterationTime(read.childCpu + read.playerCpu);
    }
    state.counters["legitimate"] = expect != TExpect::eEither;
    state.counters["refused"] = read.refused;
    state.counters["file_mb"] = read.fileBytes / (1024.0 * 1024.0);
    state.counters["child_cpu_s"] = read.childCpu;
    state.counters["player_cpu_s"] = read.playerCpu;
    state.counters["child_peak_mb"] = read.childPeak;
    state.counters["player_peak_mb"] = read.playerPeak;
    const double memory = read.childPeak + read.playerPeak;
    std::vector<bench_timing::TCondition> conditions = {
        {"memory <= 256 MB", memory <= kMaxMegabytes, bench_timing::Figure(memory)}};
    if (expect == TExpect::eAccepted)
        conditions.push_back({"a legitimate file accepted", !read.refused, "refused"});
    if (expect == TExpect::eRefused)
        conditions.push_back({"a model larger than the player reads refused with the memory warning",
                              read.refused && read.label.find("more than 160 MB") != std::string::npos,
                              read.refused ? read.label : "accepted"});
    bench_timing::ReportGoal(state, "cpu_s", read.childCpu + read.playerCpu, bench_timing::TGoal::eTimeAtMost,
                             kMaxCpuSeconds, read.label, conditions);
}

// --- model reads of a grown player ---

constexpr int kCharacters = 16;
constexpr double kMaxExtraMsPerFile = 10.0;

// The bench child's side (below): reports "extra_ms subject_ms baseline_ms
// fork_extra_ms player_mb reader rounds failed" on one line.
int ModelReadsChild(const std::vector<std::string>&, std::FILE* report)
{
    SetPlayerHeap();
    const bool reader = modellib::StartReaderProcess();
    char pattern[] = "/tmp/qvbenchreadsXXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        return 2;
    std::vector<wxString> paths;
    for (int i = 0; i < kCharacters; ++i)
    {
        TSkinnedModelOptions options;
        options.colours[1][0] = static_cast<float>(i) / kCharacters;
        paths.push_back(wxString::FromUTF8(dir) + wxString::Format("/figure%d.gltf", i));
        if (!WriteSkinnedModel(wxFileName(paths.back()), options))
            return 2;
    }
    // The player grown: 400 MB of heap touched and kept.
    constexpr size_t kGrownMb = 400;
    std::vector<std::unique_ptr<char[]>> grown;
    for (size_t mb = 0; mb < kGrownMb; ++mb)
    {
        grown.emplace_back(new char[1 << 20]);
        std::memset(grown.back().get(), static_cast<int>(mb), 1 << 20);
    }
    TLogCapture log;
    int failed = 0;
    // The processor time of the player's process, its reader and the
    // children read so far.
    double childCpu = 0;
    auto cpu = [&]() { return ProcessCpuSeconds() + ProcessClockSeconds(modellib::ReaderProcessId()) + childCpu; };
    auto read = [&](const wxString& path) {
        modellib::TImportReport made;
        std::shared_ptr<const aiScene> scene = modellib::ImportScene(path, &made);
        childCpu += made.cpuSeconds;
        if (!scene)
            ++failed;
        return scene;
    };
    // As the container does: a scene per path, read on its first need.
    auto characters = [&](bool shared) {
        std::unordered_map<wxString, std::shared_ptr<const aiScene>> scenes;
        for (int i = 0; i < kCharacters; ++i)
        {
            const wxString& path = paths[shared ? 0 : static_cast<size_t>(i)];
            const auto found = scenes.find(path);
            if (found == scenes.end())
                scenes.emplace(path, read(path));
            benchmark::DoNotOptimize(scenes.find(path)->second.get());
        }
    };
    auto timed = [&](bool shared) {
        const double start = cpu();
        characters(shared);
        return cpu() - start;
    };
    characters(false);
    characters(true);
    std::vector<double> extras, subjects, baselines;
    for (int round = 0; round < 9; ++round)
    {
        double subject = 0, baseline = 0;
        if (round % 2)
        {
            subject = timed(false);
            baseline = timed(true);
        }
        else
        {
            baseline = timed(true);
            subject = timed(false);
        }
        subjects.push_back(subject * 1000);
        baselines.push_back(baseline * 1000);
        extras.push_back((subject - baseline) * 1000 / (kCharacters - 1));
    }
    // The same reads forked from the grown player.
    modellib::UseReaderProcess(false);
    std::vector<double> forkExtras;
    for (int round = 0; round < 3; ++round)
    {
        const double baseline = timed(true);
        const double subject = timed(false);
        forkExtras.push_back((subject - baseline) * 1000 / (kCharacters - 1));
    }
    modellib::UseReaderProcess(true);
    for (const wxString& path : paths)
        std::remove(path.utf8_string().c_str());
    rmdir(dir);
    std::fprintf(report, "%.4f %.4f %.4f %.4f %zu %d %zu %d\n", bench_timing::Median(extras),
                 bench_timing::Median(subjects), bench_timing::Median(baselines), bench_timing::Median(forkExtras),
                 kGrownMb, reader ? 1 : 0, extras.size(), failed);
    return 0;
}

const bool kModelReadsChild = bench_child::Register("model-reads", ModelReadsChild);

void BM_ModelReadsOfAGrownPlayer(benchmark::State& state)
{
    double extra = 0, subject = 0, baseline = 0, forkExtra = 0, playerMb = 0;
    int reader = 0, rounds = 0, failed = 0;
    for (auto _ : state)
    {
        std::string report;
        if (!bench_child::Run("model-reads", {}, report) ||
            std::sscanf(report.c_str(), "%lf %lf %lf %lf %lf %d %d %d", &extra, &subject, &baseline, &forkExtra,
                        &playerMb, &reader, &rounds, &failed) != 8)
            return state.SkipWithError(("the reading process failed: " + report).c_str());
        state.SetIterationTime(subject / 1000);
    }
    state.counters["subject_ms"] = subject;
    state.counters["baseline_ms"] = baseline;
    state.counters["fork_ms_per_file"] = forkExtra;
    state.counters["player_mb"] = playerMb;
    state.counters["rounds"] = rounds;
    bench_timing::ReportGoal(
        state, "extra_ms_per_file", extra, bench_timing::TGoal::eTimeAtMost, kMaxExtraMsPerFile,
        "16 characters reading 16 files against 16 sharing one, a 400 MB player, target <= 10 ms a file more",
        {{"the reader process runs", reader == 1, "no reader"},
         {"every model read", failed == 0, std::to_string(failed) + " refused"},
         {"at least five rounds", rounds >= 5, std::to_string(rounds)}});
}
BENCHMARK(BM_ModelReadsOfAGrownPlayer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A mesh of `vertices` skinned vertices (position, four joints and four
// weights; a triangle for each three) in the format: 38 bytes a vertex in
// a binary glTF.
std::string SkinnedMesh(TModelSketch::TFormat format, uint32_t vertices)
{
    TModelSketch sketch;
    sketch.format = format;
    sketch.nodes.resize(2);
    sketch.nodes[0] = {{1}, 0, 0};
    sketch.meshes = {{vertices, 0, vertices / 3, true}};
    sketch.skins = {{{1}, true}};
    return WriteModelSketch(sketch);
}

// The player's side of the largest hand-over the child may make: 32 MB of
// scene data of the kind that makes the most of each byte in the player
// (every ceiling of sceneTransfer.h filled with the smallest records, the
// rest triangles, each of which becomes a face and a block of its own), held
// as it came through the pipe and read into a scene. While the child lives
// the player holds at most its output (32 MB) beside the child's 160 MB;
// once the child has ended, what this measures. Target: both within 256 MB.
// Counters: data_mb, player_peak_mb, player_cpu_s, meets.
std::string FullestSceneData()
{
    using namespace scenes;
    const size_t budget = modellib::TChildLimits().outputBytes - 1;
    std::vector<aiNode*> nodes;
    for (uint32_t n = 1; n < modellib::kMaxSceneNodes; ++n)
        nodes.push_back(Node(""));
    aiNode* root = Node("", aiMatrix4x4(), {0}, nodes);
    std::vector<aiMesh*> meshes;
    aiMesh* boned = new aiMesh;
    std::vector<aiBone*> bones;
    for (uint32_t b = 0; b < modellib::kMaxSceneBones; ++b)
        bones.push_back(Bone("", {}));
    SetBones(boned, bones);
    meshes.push_back(boned);
    aiMesh* faces = new aiMesh;
    faces->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    meshes.push_back(faces);
    while (meshes.size() < modellib::kMaxSceneMeshes)
        meshes.push_back(new aiMesh);
    std::vector<aiAnimation*> animations;
    std::vector<aiNodeAnim*> channels;
    for (uint32_t c = 0; c < modellib::kMaxSceneChannels; ++c)
        channels.push_back(Channel("", {}));
    animations.push_back(Animation("", 1, 25, channels));
    while (animations.size() < modellib::kMaxSceneAnimations)
        animations.push_back(Animation("", 1, 25, {}));
    auto scene = Scene(root, meshes, modellib::kMaxSceneMaterials, animations);
    const aiString texture("t");
    for (unsigned m = 0; m < scene->mNumMaterials; ++m)
        scene->mMaterials[m]->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    auto write = [&]() {
        std::string bytes, error;
        modellib::WriteSceneData(
            *scene,
            [&](const void* data, size_t size) {
                bytes.append(static_cast<const char*>(data), size);
                return true;
            },
            error);
        return bytes;
    };
    // Triangles (16 bytes each) fill what the rest leaves.
    const size_t rest = write().size();
    const unsigned count = static_cast<unsigned>((budget - rest) / 16);
    faces->mNumFaces = count;
    faces->mFaces = new aiFace[count];
    for (unsigned f = 0; f < count; ++f)
    {
        faces->mFaces[f].mNumIndices = 3;
        faces->mFaces[f].mIndices = new unsigned[3]{0, 1, 2};
    }
    return write();
}

void BM_ModelSceneDataFullest(benchmark::State& state)
{
    const std::string data = FullestSceneData();
    const modellib::TChildLimits limits;
    for (auto _ : state)
    {
        const long startKb = ResetPeak();
        const double cpuStart = ProcessCpuSeconds();
        {
            // As the player holds it: reserved for the whole output, then
            // filled as it comes.
            std::string held;
            held.reserve(limits.outputBytes + 65536);
            held.append(data);
            std::string error;
            const auto scene = modellib::ReadSceneData(held.data(), held.size(), error);
            benchmark::DoNotOptimize(scene.get());
            if (!scene)
                state.SkipWithError(error.c_str());
        }
        const double playerPeak = PeakGrowthMb(startKb);
        const double childMb = static_cast<double>(limits.memoryBytes) / (1024.0 * 1024.0);
        const double outputMb = static_cast<double>(limits.outputBytes) / (1024.0 * 1024.0);
        state.counters["data_mb"] = static_cast<double>(data.size()) / (1024.0 * 1024.0);
        state.counters["player_peak_mb"] = playerPeak;
        state.counters["player_cpu_s"] = ProcessCpuSeconds() - cpuStart;
        bench_timing::ReportGoal(
            state, "player_peak_mb", playerPeak, bench_timing::TGoal::eTimeAtMost, kMaxMegabytes,
            "the player's peak growth reading the fullest scene data, target <= 256 MB",
            {{"child limit + output <= 256 MB", childMb + outputMb <= kMaxMegabytes,
              bench_timing::Figure(childMb + outputMb)}});
    }
}
BENCHMARK(BM_ModelSceneDataFullest)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<TModelFileCase> ModelFileCases()
{
    std::vector<TModelFileCase> files;
    for (THostileModel& hostile : HostileModels())
        files.push_back({std::move(hostile), TExpect::eEither});
    auto mesh = [](TModelSketch::TFormat format, uint32_t vertices, TExpect expect) -> TModelFileCase {
        const std::string name = "mesh-" + std::to_string(vertices) + "." + SketchExtension(format);
        return {{name, std::to_string(vertices) + " skinned vertices", [=] { return SkinnedMesh(format, vertices); }},
                expect};
    };
    files.push_back({{"figure.gltf", "the demo's figure", [] { return SkinnedModelGltf(); }}, TExpect::eAccepted});
    files.push_back(mesh(TModelSketch::eGlb, 300000, TExpect::eAccepted));
    // Below the largest models read (about 650,000 skinned vertices in
    // DirectX text and COLLADA, 700,000 in glTF text, 800,000 in binary
    // glTF), and one far above, which the player refuses (README).
    for (TModelSketch::TFormat format :
         {TModelSketch::eGlb, TModelSketch::eGltf, TModelSketch::eCollada, TModelSketch::eDirectXText})
        files.push_back(mesh(format, 600000, TExpect::eAccepted));
    files.push_back(mesh(TModelSketch::eGlb, 1500000, TExpect::eRefused));
    return files;
}

const bool kModelFilesRegistered = [] {
    const std::vector<TModelFileCase> files = ModelFileCases();
    for (size_t i = 0; i < files.size(); ++i)
        benchmark::RegisterBenchmark(("BM_ModelFile/" + files[i].file.name).c_str(), BM_ModelFile, i,
                                     files[i].expect)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
