// Skeletal animation: the bone matrices of a 60-bone chain (100 keys per
// channel for position, rotation and scaling) over 100 frames of steady
// playback, beside a bare GLM loop of the same maths (key search from the
// last key, interpolation, the chain's globals top-down, bone matrices).
// Target: the animator at most 3 times the bare loop.
//
// Model files read as the player reads them (BM_ModelFile/<file>): each
// hostile file of tools/fixtures/modelSketch.h, the demo's figure, and
// binary glTF meshes of 300,000 and 1.5 million skinned vertices (11 and
// 54 MB). Target: accepted or
// refused within 2 s of processor time (the importing child's and the
// player's) and 256 MB of memory above the file (the child's peak above its
// start plus the player's peak growth during the read). Counters: refused
// (1 or 0), child_cpu_s, player_cpu_s, child_peak_mb, player_peak_mb, meets;
// the label is how the child ended and the reason the warning gives.
#include "bench_timing.h"

#include "modellib/animator.h"
#include "modellib/sceneBuilder.h"
#include "modellib/sceneImporter.h"

#include "baselib/log.h"

#include "modelSketch.h"
#include "skinnedModelWriter.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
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
BENCHMARK(BM_ModelBoneMatrices)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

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
        return "stalled";
    case modellib::TChildEnd::eNotStarted:
        break;
    }
    return "not read";
}

void BM_ModelFile(benchmark::State& state, const std::string& name, const std::function<std::string()>& make)
{
    const std::string bytes = make();
    for (auto _ : state)
    {
        TLogCapture log;
        // Freed memory goes back to the system and the peak is reset, so
        // that the peak growth counts what this read touches.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long startKb = StatusKb("VmRSS:");
        const double cpuStart = ProcessCpuSeconds();
        modellib::TImportReport report;
        const bool refused =
            !modellib::ImportSceneFromMemory(bytes.data(), bytes.size(), wxString::FromUTF8(name), &report);
        const double playerCpu = ProcessCpuSeconds() - cpuStart;
        const double playerPeak = static_cast<double>(StatusKb("VmHWM:") - startKb) / 1024.0;
        const double childPeak = static_cast<double>(report.peakBytes) / (1024.0 * 1024.0);
        state.counters["refused"] = refused;
        state.counters["file_mb"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
        state.counters["child_cpu_s"] = report.cpuSeconds;
        state.counters["player_cpu_s"] = playerCpu;
        state.counters["child_peak_mb"] = childPeak;
        state.counters["player_peak_mb"] = playerPeak;
        state.counters["meets"] =
            report.cpuSeconds + playerCpu <= kMaxCpuSeconds && childPeak + playerPeak <= kMaxMegabytes;
        // How the child ended, and the warning's reason.
        std::string label = EndName(report.end);
        for (const TLogCapture::Record& record : log.Records())
            if (record.level == eLogWarning)
                label += ": " + record.message.utf8_string().substr(record.message.utf8_string().find(": ") + 2);
        state.SetLabel(label);
    }
}

// A mesh of `vertices` skinned vertices (a triangle for each three) in a
// binary glTF: 38 bytes a vertex.
std::string SkinnedMesh(uint32_t vertices)
{
    TModelSketch sketch;
    sketch.format = TModelSketch::eGlb;
    sketch.nodes.resize(2);
    sketch.nodes[0] = {{1}, 0, 0};
    sketch.meshes = {{vertices, 0, vertices / 3, true}};
    sketch.skins = {{{1}, true}};
    return WriteModelSketch(sketch);
}

const bool kModelFilesRegistered = [] {
    std::vector<THostileModel> files = HostileModels();
    files.push_back({"figure.gltf", "the demo's figure", [] { return SkinnedModelGltf(); }});
    files.push_back({"mesh-300000.glb", "300,000 skinned vertices", [] { return SkinnedMesh(300000); }});
    files.push_back({"mesh-1500000.glb", "1.5 million skinned vertices", [] { return SkinnedMesh(1500000); }});
    for (const THostileModel& file : files)
        benchmark::RegisterBenchmark(("BM_ModelFile/" + file.name).c_str(), BM_ModelFile, file.name, file.bytes)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
