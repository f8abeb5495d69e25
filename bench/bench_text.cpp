// Text from outside bytes and back: the base library's strict UTF-8
// conversions beside wxWidgets' own, over the texts a game holds (short
// names, a line with umlauts, a paragraph of some kilobytes).
//
// The goal: the strict decoding (TextFromUtf8), which also refuses what
// wxString::FromUTF8 lets through, takes no longer than FromUTF8 on the
// same bytes; and ToUtf8Bytes, which refuses a character that UTF-8 cannot
// carry without asking wxWidgets, no longer than wxString::utf8_string().
// Both sides of a pair run side by side (bench_timing.h).
#include "bench_timing.h"
#include "baselib/charholder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr double kTargetRatio = 1.0;
// Each side converts the whole set this many times per round.
constexpr int kPasses = 200;

// The texts of one round: object names, a line of speech with umlauts, and
// a paragraph of 4 KiB.
const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all = {"Harbour", "lamp_07", "DoorToTheCellar", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
                                        "Das ist ein sch\xC3\xB6ner Tag f\xC3\xBCr eine Reise \xC3\xBC" "ber den Fluss."};
        std::string paragraph;
        while (paragraph.size() < 4096)
            paragraph += "The lamplighter walks to the cr\xC3\xA4te and opens it \xE2\x80\x94 slowly. ";
        all.push_back(paragraph);
        return all;
    }();
    return texts;
}

// Times `convert` beside `baseline`, each side one call of it for every
// text, kPasses times over.
template <class Text, class Convert, class Baseline>
void RunPair(benchmark::State& state, const std::vector<Text>& texts, const char* baselineName, Convert convert,
             Baseline baseline)
{
    size_t total = 0;
    const auto side = [&](auto& each) {
        return [&] {
            for (int pass = 0; pass < kPasses; ++pass)
                for (const Text& text : texts)
                    total += each(text);
        };
    };
    const auto subject = side(convert);
    const auto base = side(baseline);
    TPairTiming pair(state, TGoal::eTimeAtMost, kTargetRatio, baselineName);
    pair.WarmUp(subject, base);
    for (auto _ : state)
        pair.Run(subject, base);
    pair.Report();
    benchmark::DoNotOptimize(total);
}

void BM_TextFromUtf8(benchmark::State& state)
{
    RunPair(
        state, Texts(), "wxString::FromUTF8",
        [](const std::string& text) { return TextFromUtf8(text.data(), text.size()).length(); },
        [](const std::string& text) { return wxString::FromUTF8(text.data(), text.size()).length(); });
}
BENCHMARK(BM_TextFromUtf8)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ToUtf8Bytes(benchmark::State& state)
{
    std::vector<wxString> texts;
    for (const std::string& text : Texts())
        texts.push_back(TextFromUtf8(text));
    RunPair(
        state, texts, "wxString::utf8_string", [](const wxString& text) { return ToUtf8Bytes(text).size(); },
        [](const wxString& text) { return text.utf8_string().size(); });
}
BENCHMARK(BM_ToUtf8Bytes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
