/*
 * Opens a movie, picks its best video stream and passes each decoded picture through one reused
 * RGB buffer to a callback. The decoder is emptied after each packet of that stream it accepts. A
 * failure before decoding starts returns -1 with everything freed; a read error later just ends
 * the loop, and the count so far is returned.
 */
#include "rgbDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace rgbdecoder
{

int DecodeToRgb(const std::string& path, const TPicture& each)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    // Without stream info or a video stream the index is negative, so codec and dec stay null and
    // the check below takes the one failure path.
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
                          ? av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(ic->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    if (!dec || avcodec_parameters_to_context(dec, ic->streams[index]->codecpar) < 0 ||
        (dec->pkt_timebase = ic->streams[index]->time_base, avcodec_open2(dec, codec, &options) < 0))
    {
        av_dict_free(&options);
        avcodec_free_context(&dec);
        avformat_close_input(&ic);
        return -1;
    }
    av_dict_free(&options);
    const double timeBase = av_q2d(ic->streams[index]->time_base);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgb;
    int pictures = 0;
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0)
        {
            // The scaler is reused while size and format stay the same and rebuilt when a picture
            // changes either.
            sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr,
                                       nullptr, nullptr);
            rgb.resize(static_cast<size_t>(frame->width) * frame->height * 3);
            uint8_t* data[4];
            int linesize[4];
            // Alignment 1 leaves no gap between rows: a 64-pixel row takes 192 bytes.
            av_image_fill_arrays(data, linesize, rgb.data(), AV_PIX_FMT_RGB24, frame->width, frame->height, 1);
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, data, linesize);
            each(rgb.data(), frame->width, frame->height, static_cast<double>(frame->best_effort_timestamp) * timeBase);
            ++pictures;
        }
    };
    while (av_read_frame(ic, pkt) >= 0)
    {
        if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0)
            take();
        av_packet_unref(pkt);
    }
    // A null packet starts draining: frames the decoder held back for reordering or threading come
    // out in the last take().
    avcodec_send_packet(dec, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return pictures;
}

} // namespace rgbdecoder
