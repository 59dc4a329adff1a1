// How long the window's main thread is blocked by image.from_bytes /
// image.from_path for the largest pictures the shell accepts: the header
// inspection, then gdk-pixbuf's loader for the sniffed type only, then the
// copy into RGBA, as the image operations do. The inputs are the worst
// shapes within the limits: 256 Ki pixels of noise (nothing compresses), PNG
// with 16-bit channels and with Adam7 interlacing, very wide rows, baseline
// JPEG at quality 100 with full-resolution colour, and progressive JPEG with
// the most scans accepted. The summary line compares the slowest with the
// 50 ms the window may stall.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deskshell/image_format.hpp>
#include <deskshell/image_resource.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = std::uint8_t(rng());
  return out;
}

void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
  put32(out, std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// RGBA noise, 8 or 16 bits a channel, optionally Adam7-interlaced, rows
// filtered with "Paeth" so the decoder does the most work per byte.
Bytes noise_png(std::uint32_t w, std::uint32_t h, int depth, bool interlaced) {
  const std::size_t bpp = 4 * std::size_t(depth) / 8;
  const Bytes pixels = noise(std::size_t(w) * h * bpp, w ^ h ^ depth);
  Bytes raw;
  auto rows = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
    for (std::uint32_t y = y0; y < h; y += dy) {
      if (x0 >= w) return;
      raw.push_back(4);
      for (std::uint32_t x = x0; x < w; x += dx)
        raw.insert(raw.end(), pixels.begin() + (std::size_t(y) * w + x) * bpp,
                   pixels.begin() + (std::size_t(y) * w + x + 1) * bpp);
    }
  };
  if (interlaced) {
    const std::uint32_t pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : pass) rows(p[0], p[1], p[2], p[3]);
  } else {
    rows(0, 0, 1, 1);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 1);
  packed.resize(packedSize);
  Bytes out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  Bytes ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr.insert(ihdr.end(), {std::uint8_t(depth), 6, 0, 0, std::uint8_t(interlaced ? 1 : 0)});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

// RGB noise as JPEG at quality 100 without chroma subsampling; progressive
// ones get a scan script of kMaxJpegScans scans (successive approximation
// down to the last bit for every component).
Bytes noise_jpeg(std::uint32_t w, std::uint32_t h, bool progressive) {
  const Bytes pixels = noise(std::size_t(w) * h * 3, w * 7 + h);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  jpeg_mem_dest(&c, &mem, &memSize);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  std::vector<jpeg_scan_info> scans;
  if (progressive) {
    auto scan = [&](std::vector<int> comps, int ss, int se, int ah, int al) {
      jpeg_scan_info s{};
      s.comps_in_scan = int(comps.size());
      for (std::size_t i = 0; i < comps.size(); ++i) s.component_index[i] = comps[i];
      s.Ss = ss, s.Se = se, s.Ah = ah, s.Al = al;
      scans.push_back(s);
    };
    scan({0, 1, 2}, 0, 0, 0, 1);
    scan({0}, 1, 63, 0, 5);
    scan({1}, 1, 63, 0, 3);
    scan({2}, 1, 63, 0, 3);
    for (int al = 4; al >= 0; --al) scan({0}, 1, 63, al + 1, al);
    for (int comp = 1; comp <= 2; ++comp)
      for (int al = 2; al >= 0; --al) scan({comp}, 1, 63, al + 1, al);
    scan({0, 1, 2}, 0, 0, 1, 0);
    if (scans.size() != deskshell::kMaxJpegScans) throw std::logic_error("scan script");
    c.scan_info = scans.data();
    c.num_scans = int(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < h) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + std::size_t(c.next_scanline) * w * 3);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + memSize);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// The image operations' path: inspect, decode with the one loader, copy out.
std::size_t decode(const Bytes& encoded) {
  auto image = deskshell::inspect_encoded_image(encoded);
  if (!image) throw std::runtime_error(image.error().message);
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(
      std::string(deskshell::image_format_name(image->format)).c_str(), &error);
  if (!loader) throw std::runtime_error(error->message);
  gdk_pixbuf_loader_write(loader, image->decoderInput.data(), image->decoderInput.size(), &error);
  gdk_pixbuf_loader_close(loader, error ? nullptr : &error);
  if (error) throw std::runtime_error(error->message);
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(gdk_pixbuf_loader_get_pixbuf(loader), FALSE, 0, 0, 0);
  const int width = gdk_pixbuf_get_width(rgba), height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    std::memcpy(&out[std::size_t(y) * width * 4],
                gdk_pixbuf_read_pixels(rgba) + std::size_t(y) * stride, std::size_t(width) * 4);
  g_object_unref(rgba);
  g_object_unref(loader);
  return out.size();
}

struct Input {
  const char* name;
  Bytes bytes;
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> list = {
      {"png_512x512_rgba8", noise_png(512, 512, 8, false)},
      {"png_512x512_rgba16", noise_png(512, 512, 16, false)},
      {"png_512x512_rgba16_adam7", noise_png(512, 512, 16, true)},
      {"png_16384x16_rgba16", noise_png(16384, 16, 16, false)},
      {"jpeg_512x512_q100_444", noise_jpeg(512, 512, false)},
      {"jpeg_512x512_q100_444_16scans", noise_jpeg(512, 512, true)},
  };
  return list;
}

void BM_Decode(benchmark::State& state) {
  const Input& input = inputs()[std::size_t(state.range(0))];
  state.SetLabel(std::string(input.name) + " (" + std::to_string(input.bytes.size() / 1024) +
                 " KiB)");
  for (auto _ : state) benchmark::DoNotOptimize(decode(input.bytes));
}
BENCHMARK(BM_Decode)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The worst single decode of each input, the figure the 50 ms budget is
  // about: the thread's own CPU time (what the main thread spends), and the
  // wall time, which on a shared, loaded machine also holds other programs'
  // turns on the cores.
  double worstCpu = 0, worstWall = 0;
  const char* worstName = "";
  for (const Input& input : inputs()) {
    double cpu = 0, wall = 0;
    for (int i = 0; i < 10; ++i) {
      const double c0 = thread_cpu_ms();
      const auto t0 = std::chrono::steady_clock::now();
      decode(input.bytes);
      wall = std::max(
          wall,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      cpu = std::max(cpu, thread_cpu_ms() - c0);
    }
    std::printf("%-34s slowest of 10: %6.1f ms CPU, %6.1f ms wall\n", input.name, cpu, wall);
    if (cpu > worstCpu) worstCpu = cpu, worstName = input.name;
    worstWall = std::max(worstWall, wall);
  }
  std::printf(
      "largest accepted image blocks the main thread at most %.1f ms CPU (%s): %.2f of the 50 ms "
      "budget; slowest wall time %.1f ms\n",
      worstCpu, worstName, worstCpu / 50.0, worstWall);
  benchmark::Shutdown();
}
