#include "audio_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace voice_local {
namespace {

// Only the containers and codecs a recording can come in are opened: the
// input is untrusted, and every other demuxer and decoder stays out of reach.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,wav,flac,mp3";
constexpr const char* kCodecWhitelist =
    "aac,aac_fixed,opus,libopus,vorbis,libvorbis,flac,mp3,mp3float,pcm_s16le,pcm_f32le";
constexpr int kIoBufferSize = 64 * 1024;
// Below telephone quality there is no speech to recognise, and a tiny rate
// would make the resampler multiply every input sample many thousand times.
constexpr int kMinInputSampleRate = 8000;
constexpr int kMaxInputSampleRate = 384000;
constexpr int kMaxInputChannels = 16;

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Failure undecodable(const std::string& why) {
  return Failure{422, "audio could not be decoded: " + why};
}

// The recording is read from memory through custom I/O; this is its cursor.
struct MemoryReader {
  std::string_view bytes;
  size_t position = 0;

  static int read(void* opaque, uint8_t* buffer, int size) noexcept {
    auto* self = static_cast<MemoryReader*>(opaque);
    const size_t left = self->bytes.size() - self->position;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, self->bytes.data() + self->position, n);
    self->position += n;
    return static_cast<int>(n);
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) noexcept {
    auto* self = static_cast<MemoryReader*>(opaque);
    const auto size = static_cast<int64_t>(self->bytes.size());
    int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return size;
      case SEEK_SET:
        target = offset;
        break;
      case SEEK_CUR:
        target = static_cast<int64_t>(self->position) + offset;
        break;
      case SEEK_END:
        target = size + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || target > size) return AVERROR(EINVAL);
    self->position = static_cast<size_t>(target);
    return target;
  }
};

struct IoContextDeleter {
  void operator()(AVIOContext* io) const noexcept {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatDeleter {
  void operator()(AVFormatContext* f) const noexcept { avformat_close_input(&f); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct ResamplerDeleter {
  void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};
struct DictionaryOwner {
  AVDictionary* dict = nullptr;
  ~DictionaryOwner() { av_dict_free(&dict); }
};

using IoContext = std::unique_ptr<AVIOContext, IoContextDeleter>;
using FormatContext = std::unique_ptr<AVFormatContext, FormatDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Resampler = std::unique_ptr<SwrContext, ResamplerDeleter>;

Outcome<bool> check_format(int sampleRate, int channels) {
  if (sampleRate < kMinInputSampleRate || sampleRate > kMaxInputSampleRate) {
    return undecodable("sample rate " + std::to_string(sampleRate) + " Hz is outside " +
                       std::to_string(kMinInputSampleRate) + " to " +
                       std::to_string(kMaxInputSampleRate) + " Hz");
  }
  if (channels <= 0 || channels > kMaxInputChannels) {
    return undecodable(std::to_string(channels) + " channels (1 to " +
                       std::to_string(kMaxInputChannels) + " are read)");
  }
  return true;
}

// Converts decoded frames to 16 kHz mono s16 and appends them, refusing to
// grow past the duration cap.
class PcmSink {
 public:
  explicit PcmSink(double maxSeconds)
      : maxSamples_(static_cast<size_t>(maxSeconds * kRecognizerSampleRate)),
        maxSeconds_(maxSeconds) {}

  Outcome<bool> add(const AVFrame* frame) {
    if (auto supported = check_format(frame->sample_rate, frame->ch_layout.nb_channels);
        !supported) {
      return supported.failure();
    }
    if (!resampler_ || frame->sample_rate != inRate_ || frame->format != inFormat_ ||
        av_channel_layout_compare(&frame->ch_layout, &inLayout_) != 0) {
      if (resampler_) {
        if (auto flushed = drain(); !flushed) return flushed.failure();
      }
      if (auto made = configure(frame); !made) return made.failure();
    }
    const int capacity = swr_get_out_samples(resampler_.get(), frame->nb_samples);
    if (capacity < 0) return undecodable("resampler failed");
    return convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, capacity);
  }

  Outcome<bool> finish() {
    if (!resampler_) return true;
    return drain();
  }

  std::vector<int16_t> take() { return std::move(samples_); }
  bool empty() const { return samples_.empty(); }

  ~PcmSink() { av_channel_layout_uninit(&inLayout_); }

 private:
  Outcome<bool> configure(const AVFrame* frame) {
    av_channel_layout_uninit(&inLayout_);
    if (av_channel_layout_copy(&inLayout_, &frame->ch_layout) < 0)
      return undecodable("bad channel layout");
    inRate_ = frame->sample_rate;
    inFormat_ = frame->format;
    SwrContext* raw = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    int rc = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kRecognizerSampleRate, &inLayout_,
                                 static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr);
    resampler_.reset(raw);
    if (rc < 0 || !raw || (rc = swr_init(raw)) < 0)
      return undecodable("resampler: " + av_error_text(rc));
    return true;
  }

  Outcome<bool> drain() {
    const int capacity = swr_get_out_samples(resampler_.get(), 0);
    if (capacity <= 0) return true;
    return convert(nullptr, 0, capacity);
  }

  Outcome<bool> convert(const uint8_t** input, int inputSamples, int capacity) {
    const size_t before = samples_.size();
    if (before >= maxSamples_) return too_long();
    // Never more room than the duration cap leaves (plus one sample to tell
    // "exactly full" from "over"): what does not fit stays in the resampler
    // and makes the recording too long.
    capacity =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(capacity), maxSamples_ - before + 1));
    samples_.resize(before + static_cast<size_t>(capacity));
    auto* out = reinterpret_cast<uint8_t*>(samples_.data() + before);
    const int produced = swr_convert(resampler_.get(), &out, capacity, input, inputSamples);
    if (produced < 0) {
      samples_.resize(before);
      return undecodable("resampling failed: " + av_error_text(produced));
    }
    samples_.resize(before + static_cast<size_t>(produced));
    if (samples_.size() > maxSamples_) return too_long();
    return true;
  }

  Failure too_long() const {
    return Failure{413, "the recording is longer than " +
                            std::to_string(static_cast<int>(maxSeconds_)) + " seconds"};
  }

  size_t maxSamples_;
  double maxSeconds_;
  Resampler resampler_;
  AVChannelLayout inLayout_{};
  int inRate_ = 0;
  int inFormat_ = -1;
  std::vector<int16_t> samples_;
};

Outcome<bool> receive_frames(AVCodecContext* codec, AVFrame* frame, PcmSink& sink) {
  for (;;) {
    const int rc = avcodec_receive_frame(codec, frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return undecodable(av_error_text(rc));
    auto added = sink.add(frame);
    av_frame_unref(frame);
    if (!added) return added.failure();
  }
}

}  // namespace

void silence_decoder_logs() {
  av_log_set_level(AV_LOG_QUIET);
}

Outcome<DecodedAudio> decode_to_recognizer_pcm(std::string_view bytes, double maxSeconds) {
  if (bytes.empty()) return Failure{400, "the recording is empty"};

  MemoryReader reader{bytes};
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!ioBuffer) return Failure{503, "out of memory"};
  IoContext io(avio_alloc_context(ioBuffer, kIoBufferSize, 0, &reader, &MemoryReader::read, nullptr,
                                  &MemoryReader::seek));
  if (!io) {
    av_free(ioBuffer);
    return Failure{503, "out of memory"};
  }

  AVFormatContext* rawFormat = avformat_alloc_context();
  if (!rawFormat) return Failure{503, "out of memory"};
  rawFormat->pb = io.get();
  rawFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
  DictionaryOwner formatOptions;
  av_dict_set(&formatOptions.dict, "format_whitelist", kFormatWhitelist, 0);
  av_dict_set(&formatOptions.dict, "codec_whitelist", kCodecWhitelist, 0);
  // avformat_open_input frees the context itself when it fails.
  if (int rc = avformat_open_input(&rawFormat, nullptr, nullptr, &formatOptions.dict); rc < 0) {
    return undecodable("unrecognised container (" + av_error_text(rc) + ")");
  }
  FormatContext format(rawFormat);
  if (int rc = avformat_find_stream_info(format.get(), nullptr); rc < 0) {
    return undecodable("no readable stream (" + av_error_text(rc) + ")");
  }

  const AVCodec* decoder = nullptr;
  const int streamIndex =
      av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (streamIndex < 0 || !decoder) return undecodable("no audio stream with a supported codec");

  CodecContext codec(avcodec_alloc_context3(decoder));
  if (!codec) return Failure{503, "out of memory"};
  if (int rc = avcodec_parameters_to_context(codec.get(), format->streams[streamIndex]->codecpar);
      rc < 0) {
    return undecodable(av_error_text(rc));
  }
  // The declared format is refused before any frame is decoded; each frame is
  // checked again, since a stream may change its format midway.
  if (auto supported = check_format(codec->sample_rate, codec->ch_layout.nb_channels); !supported) {
    return supported.failure();
  }
  codec->thread_count = 1;
  DictionaryOwner codecOptions;
  av_dict_set(&codecOptions.dict, "codec_whitelist", kCodecWhitelist, 0);
  if (int rc = avcodec_open2(codec.get(), decoder, &codecOptions.dict); rc < 0) {
    return undecodable("codec " + std::string(decoder->name) + " (" + av_error_text(rc) + ")");
  }

  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  if (!packet || !frame) return Failure{503, "out of memory"};
  PcmSink sink(maxSeconds);

  for (;;) {
    const int rc = av_read_frame(format.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) {
      // A recording cut short still holds what came before the damage.
      if (!sink.empty()) break;
      return undecodable(av_error_text(rc));
    }
    if (packet->stream_index == streamIndex) {
      const int sent = avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
      // A damaged packet is skipped: decoders resynchronise on the next one.
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
        return undecodable(av_error_text(sent));
      }
      if (auto got = receive_frames(codec.get(), frame.get(), sink); !got) {
        if (got.failure().status == 413) return got.failure();
        if (sink.empty()) return got.failure();
      }
    } else {
      av_packet_unref(packet.get());
    }
  }
  avcodec_send_packet(codec.get(), nullptr);
  if (auto got = receive_frames(codec.get(), frame.get(), sink);
      !got && got.failure().status == 413) {
    return got.failure();
  }
  if (auto done = sink.finish(); !done) return done.failure();
  if (sink.empty()) return undecodable("the recording holds no audio");
  return DecodedAudio{sink.take()};
}

}  // namespace voice_local
