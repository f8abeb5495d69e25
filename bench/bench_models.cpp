// Skeletal animation: the bone matrices of a 60-bone chain (100 keys per
// channel for position, rotation and scaling) over 100 frames of steady
// playback, beside a bare GLM loop of the same maths (key search from the
// last key, interpolation, the chain's globals top-down, bone matrices).
// Target: the animator at most 3 times the bare loop.
#include "bench_timing.h"

#include "modellib/animator.h"
#include "modellib/sceneBuilder.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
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

} // namespace
