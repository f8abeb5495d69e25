// Decoding a 1280 x 720 picture as pictures are loaded (file opened, header,
// buffer in a 20 MB block, data, clean-up), beside the bare library call on
// the same file: libpng's simplified reader, a plain libjpeg-turbo
// decompress, WebPDecodeRGBA, and libavcodec's GIF and PCX decoders. Each
// iteration decodes the file once each way, alternately; the counters give
// the medians, their ratio and the target ratio.
#include "bench_timing.h"

#include "graphicslib/picture_jpg.h"
#include "graphicslib/picture_png.h"
#include "graphicslib/picture_webp.h"
#include "bench_picture_files.h"

#include "baselib/file.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The encoded files and the static pixel buffers of the bare decoders both take their size from
// these two constants, so they must change together; RGBA needs 1280 * 720 * 4 = 3,686,400 bytes.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kIterations = 40;

using picturedata::Bytes;

// The picture: the noisy test pattern; and its reduction to 256 colours
// (3 bits red, 3 green, 2 blue).
struct Inputs
{
    // Declared before the paths, so the folder exists by the time the constructor body writes into
    // it.
    bench_pictures::TPictureFolder folder{"qvbenchpic"};
    std::string png, jpg, webp, gif, pcx;

    Inputs()
    {
        // This level is process-wide: libavcodec's warnings stay out of the benchmark output while
        // its errors still show.
        av_log_set_level(AV_LOG_ERROR);
        const Bytes rgba = bench_pictures::NoisyPattern(kWidth, kHeight);
        std::vector<int> indices;
        // Alpha is dropped. For red 200, green 100, blue 50 the parts are 6 << 5 = 192, 3 << 2 =
        // 12 and 0, giving index 204; the highest possible index is 255.
        for (size_t i = 0; i < rgba.size(); i += 4)
            indices.push_back((rgba[i] >> 5) << 5 | (rgba[i + 1] >> 5) << 2 | rgba[i + 2] >> 6);
        std::vector<picturedata::Rgb> palette;
        // Entry i undoes the bit packing of the indices, so the two layouts must match: 204 splits
        // into 6, 3 and 0 and becomes (216, 108, 0). The factors 36 and 85 stretch 0..7 to 0..252
        // and 0..3 to 0..255.
        for (int i = 0; i < 256; ++i)
            palette.push_back({static_cast<unsigned char>((i >> 5) * 36), static_cast<unsigned char>(((i >> 2) & 7) * 36),
                               static_cast<unsigned char>((i & 3) * 85)});
        png = folder.Write("bench.png", picturedata::EncodePngRgba(kWidth, kHeight, rgba));
        jpg = folder.Write("bench.jpg", picturedata::EncodeJpeg(kWidth, kHeight, 3, picturedata::RgbSamples(rgba), 90));
        webp = folder.Write("bench.webp", picturedata::EncodeWebPLossy(kWidth, kHeight, rgba, 85));
        picturedata::GifImage gifImage;
        gifImage.width = kWidth;
        gifImage.height = kHeight;
        gifImage.globalTable = palette;
        gifImage.pixels = indices;
        gif = folder.Write("bench.gif", picturedata::EncodeGif(gifImage));
        picturedata::PcxImage pcxImage;
        pcxImage.width = kWidth;
        pcxImage.height = kHeight;
        pcxImage.palette = palette;
        // The cast loses nothing, as the packed indices fit in 8 bits.
        for (int index : indices)
            pcxImage.pixels.push_back(static_cast<unsigned char>(index));
        pcx = folder.Write("bench.pcx", picturedata::EncodePcx(pcxImage));
    }
};

// The pictures are encoded and written once, on the first call; later calls return the same
// object, so references to its paths stay valid while the benchmarks run.
const Inputs& Files()
{
    static Inputs inputs;
    return inputs;
}

// The renderer's main decoding block.
TPictureMemBlock& Block()
{
    // Allocated once and kept, so a load does not pay for obtaining the block. The memory comes
    // first because the block holds a pointer into it.
    static std::vector<char> memory(20480000);
    static TPictureMemBlock block{memory.data(), static_cast<int64_t>(memory.size())};
    return block;
}

// Gives empty bytes when the file does not open or the read comes up short.
Bytes ReadWhole(const std::string& path)
{
    Bytes bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        std::fseek(file, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            bytes.clear();
        std::fclose(file);
    }
    return bytes;
}

// The subject: a picture load through one of our readers.
template <class Reader>
void LoadPicture(const std::string& path)
{
    TFile file;
    if (!file.OpenRead(wxFileName(wxString::FromUTF8(path))))
        std::abort();
    Reader reader;
    int width = 0, height = 0;
    TPictureMEM picture;
    picture.SetMemoryBlock(&Block());
    // The header must be read first: it supplies the size that the picture needs before its memory
    // can be set up.
    if (!reader.ReadHeader(file, &width, &height))
        std::abort();
    picture.SetImageSize(width, height);
    // The short circuit keeps ReadData from running on a picture whose memory could not be set up.
    if (!picture.InitMemory(true) || !reader.ReadData(file, picture))
        std::abort();
    reader.CleanUp();
    // Keeps the compiler from treating the decoded pixels as unused.
    benchmark::DoNotOptimize(picture.GetMemoryData());
}

void BarePng(const std::string& path)
{
    static std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    png_image image{};
    // libpng's simplified API expects a zeroed structure with the version set before reading
    // begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        std::abort();
    // Chosen between the two calls: begin has filled in the file's own format, and finish converts
    // to the one set here.
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 means tightly packed rows. Finishing also releases what begin allocated,
    // so no separate free follows.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        std::abort();
    benchmark::DoNotOptimize(pixels.data());
}

void BareJpeg(const std::string& path)
{
    static std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error handler must be in place before the decompressor is created, since creation can
    // already report errors. The standard handler exits the process on a fatal one.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row: row 2 starts at byte 2 * 1280 * 3 = 7680.
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels.data() + static_cast<size_t>(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    benchmark::DoNotOptimize(pixels.data());
}

void BareWebP(const std::string& path)
{
    // Reading the file is part of this side's work, as opening and reading it is part of
    // LoadPicture's.
    const Bytes bytes = ReadWhole(path);
    int width = 0, height = 0;
    uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    if (!pixels)
        std::abort();
    benchmark::DoNotOptimize(pixels);
    // The library allocates the pixels on each call, so they go back through its own free
    // function.
    WebPFree(pixels);
}

// libavcodec's decoder of the codec on the whole file as one packet.
void BareAvcodec(const std::string& path, AVCodecID id)
{
    const Bytes bytes = ReadWhole(path);
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context || avcodec_open2(context, codec, nullptr) < 0)
        std::abort();
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The packet gets its own buffer with the zeroed padding that libavcodec's decoders require
    // past the data; the vector has none.
    av_new_packet(packet, static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), packet->data);
    // No flush packet is sent, so the decoder has to deliver its frame from this single packet;
    // "try again" is also negative and aborts.
    if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0)
        std::abort();
    // The frame is taken in the decoder's own pixel format, with no conversion to RGBA.
    benchmark::DoNotOptimize(frame->data[0]);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

// The warm-up comes before the loop, so first-call costs such as the static buffers fall there.
// The target is a time ratio: at 1.3, a baseline of 10 ms allows the subject 13 ms.
template <class Subject, class Baseline>
void Compare(benchmark::State& state, double target, const char* baselineName, Subject subject, Baseline baseline)
{
    bench_timing::TPairTiming timing(state, bench_timing::TGoal::eTimeAtMost, target, baselineName);
    timing.WarmUp(subject, baseline);
    for (auto _ : state)
        timing.Run(subject, baseline);
    timing.Report();
}

void BM_PictureDecodePng(benchmark::State& state)
{
    // Fetched before Compare, so writing the input files stays out of the timing.
    const std::string& path = Files().png;
    Compare(state, 1.3, "libpng simplified reader", [&] { LoadPicture<TPicturePNG>(path); }, [&] { BarePng(path); });
}

void BM_PictureDecodeJpeg(benchmark::State& state)
{
    const std::string& path = Files().jpg;
    Compare(state, 1.3, "libjpeg-turbo decompress", [&] { LoadPicture<TPictureJPG>(path); }, [&] { BareJpeg(path); });
}

void BM_PictureDecodeWebP(benchmark::State& state)
{
    const std::string& path = Files().webp;
    Compare(state, 1.1, "WebPDecodeRGBA", [&] { LoadPicture<TPictureWebP>(path); }, [&] { BareWebP(path); });
}

void BM_PictureDecodeGif(benchmark::State& state)
{
    const std::string& path = Files().gif;
    // Codec lookup, context set-up and release are repeated in each baseline call, as the reader
    // is created anew in each load.
    Compare(state, 2.0, "libavcodec gif", [&] { LoadPicture<TPictureGIF>(path); },
            [&] { BareAvcodec(path, AV_CODEC_ID_GIF); });
}

void BM_PictureDecodePcx(benchmark::State& state)
{
    const std::string& path = Files().pcx;
    Compare(state, 2.0, "libavcodec pcx", [&] { LoadPicture<TPicturePCX>(path); },
            [&] { BareAvcodec(path, AV_CODEC_ID_PCX); });
}
} // namespace

// Manual time is used because one iteration runs both sides, so the loop's own clock would give
// their sum. The fixed count gives 40 pairs for the medians.
BENCHMARK(BM_PictureDecodePng)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureDecodeJpeg)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureDecodeWebP)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureDecodeGif)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureDecodePcx)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
