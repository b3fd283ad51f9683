// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Features/FileIO/Export/ImageWriters.h"

#include "Features/FileIO/Export/ExportOptions.h"

#include <QBuffer>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <openjpeg.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace tavrin::fileio::ImageWriters {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr openForWriting(const std::filesystem::path& path)
{
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) throw ExportError::writeFailed(path.filename().string());
    return file;
}

/// Straight (not premultiplied) RGBA at 8 or 16 bits.
QImage straightRGBA(const QImage& image, bool sixteen)
{
    return image.convertToFormat(sixteen ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
}

bool hasAlphaFormat(const QImage& image) { return image.hasAlphaChannel(); }

// ------------------------------------------------------------------ PNG

void pngFail(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void pngWarn(png_structp, png_const_charp) {}

/// Whether any pixel of an image with alpha is not fully opaque.
bool hasTranslucentPixel(const QImage& image)
{
    if (!image.hasAlphaChannel()) return false;
    const QImage probe = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    std::atomic<bool> found{false};
    tbb::parallel_for(0, probe.height(), [&](int y) {
        if (found.load(std::memory_order_relaxed)) return;
        const QRgb* row = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
        std::uint32_t all = 0xFF;
        for (int x = 0; x < probe.width(); ++x) all &= std::uint32_t(qAlpha(row[x]));
        if (all != 0xFF) found = true;
    });
    return found;
}

void writePNGFile(const QImage& source, bool sixteen, const WriteProperties& props, const std::filesystem::path& path)
{
    // An image whose every pixel is opaque is written without an alpha
    // channel: the same picture, a quarter less to compress.
    const bool alpha = hasTranslucentPixel(source);
    const bool direct8 = !sixteen && (source.format() == QImage::Format_RGBA8888_Premultiplied
                                      || source.format() == QImage::Format_RGBX8888
                                      || source.format() == QImage::Format_RGBA8888);
    const QImage image = direct8 ? source : straightRGBA(source, sixteen);
    const bool premultiplied = image.format() == QImage::Format_RGBA8888_Premultiplied;
    FilePtr file = openForWriting(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw ExportError::writeFailed(path.filename().string());
    }
    // Rows in the file's sample layout, made before setjmp so nothing with a
    // destructor is created between setjmp and a possible longjmp.
    const int channels = alpha ? 4 : 3;
    const int bytes = sixteen ? 2 : 1;
    const std::size_t stride = std::size_t(image.width()) * std::size_t(channels * bytes);
    std::vector<std::uint8_t> rows(stride * std::size_t(image.height()));
    tbb::parallel_for(0, image.height(), [&](int y) {
        const std::uint8_t* in = image.constScanLine(y);
        std::uint8_t* out = rows.data() + std::size_t(y) * stride;
        for (int x = 0; x < image.width(); ++x) {
            if (sixteen) {
                const auto* p = reinterpret_cast<const std::uint16_t*>(in) + std::size_t(x) * 4;
                for (int c = 0; c < channels; ++c) { // PNG stores 16-bit samples big-endian
                    *out++ = std::uint8_t(p[c] >> 8);
                    *out++ = std::uint8_t(p[c] & 0xFF);
                }
            } else {
                const std::uint8_t* p = in + std::size_t(x) * 4;
                const unsigned a = p[3];
                if (premultiplied && a != 255) {
                    for (int c = 0; c < 3; ++c) *out++ = a ? std::uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a)) : 0;
                } else {
                    *out++ = p[0];
                    *out++ = p[1];
                    *out++ = p[2];
                }
                if (alpha) *out++ = std::uint8_t(a);
            }
        }
    });
    std::vector<png_bytep> rowPointers(std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) rowPointers[std::size_t(y)] = rows.data() + std::size_t(y) * stride;

    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ExportError::writeFailed(path.filename().string());
    }
    png_init_io(png, file.get());
    // Speed over the last percent of size: the filter heuristics of level 6
    // cost more than they save on photographic exports.
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), sixteen ? 16 : 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!props.iccProfile.empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, props.iccProfile.data(),
                     png_uint_32(props.iccProfile.size()));
    if (props.dpi) {
        const auto perMetre = png_uint_32(*props.dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    if (!props.exif.empty()) png_set_eXIf_1(png, info, png_uint_32(props.exif.size()), const_cast<png_bytep>(props.exif.data()));
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) throw ExportError::writeFailed(path.filename().string());
}

// ------------------------------------------------------------------ PNG in bands

// Each libpng call that may fail runs in a function of its own with its own
// jump target and nothing to destroy, so a failure is a plain false.
bool pngBandBegin(png_structp png, png_infop info, std::FILE* file, int width, int height, bool alpha,
                  const WriteProperties* props)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!props->iccProfile.empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, props->iccProfile.data(),
                     png_uint_32(props->iccProfile.size()));
    if (props->dpi) {
        const auto perMetre = png_uint_32(*props->dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    if (!props->exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(props->exif.size()), const_cast<png_bytep>(props->exif.data()));
    png_write_info(png, info);
    // Opaque rows go to libpng as they were rendered: it drops the fourth
    // byte while it copies the row anyway.
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    return true;
}

bool pngBandRow(png_structp png, const std::uint8_t* row)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}

bool pngBandEnd(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, info);
    return true;
}

/// A libpng write struct with its info, destroyed with it.
struct PNGBandEncoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PNGBandEncoder()
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
        info = png ? png_create_info_struct(png) : nullptr;
    }
    ~PNGBandEncoder() { png_destroy_write_struct(&png, info ? &info : nullptr); }
    PNGBandEncoder(const PNGBandEncoder&) = delete;
    PNGBandEncoder& operator=(const PNGBandEncoder&) = delete;
};

// ------------------------------------------------------------------ JPEG

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1); }

void writeJPEGFile(const QImage& source, const WriteProperties& props, const std::filesystem::path& path)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    FilePtr file = openForWriting(path);
    jpeg_compress_struct cinfo{};
    JpegErrorManager error{};
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegFail;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        throw ExportError::writeFailed(path.filename().string());
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    const double quality = props.quality.value_or(0.9);
    jpeg_set_quality(&cinfo, int(quality * 100 + 0.5), TRUE);
    if (props.dpi) {
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = UINT16(std::min(*props.dpi + 0.5, 65535.0));
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!props.exif.empty()) {
        std::vector<std::uint8_t> app1{'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), props.exif.begin(), props.exif.end());
        if (app1.size() <= 65533) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    }
    if (!props.iccProfile.empty())
        jpeg_write_icc_profile(&cinfo, props.iccProfile.data(), unsigned(props.iccProfile.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fflush(file.get()) != 0) throw ExportError::writeFailed(path.filename().string());
}

// ------------------------------------------------------------------ TIFF

void tiffSilence(const char*, const char*, va_list) {}

void writeTIFFFile(const QImage& source, bool sixteen, const WriteProperties& props, const std::filesystem::path& path)
{
    const bool alpha = hasAlphaFormat(source);
    const QImage image = straightRGBA(source, sixteen);
    TIFFSetErrorHandler(tiffSilence);
    TIFFSetWarningHandler(tiffSilence);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw ExportError::writeFailed(path.filename().string());
    const int channels = alpha ? 4 : 3;
    const int bytes = sixteen ? 2 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(sixteen ? 16 : 8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    const int compression = props.tiffCompression.value_or(COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(compression));
    if (compression == COMPRESSION_LZW) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (alpha) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (props.dpi) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(*props.dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(*props.dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (!props.iccProfile.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(props.iccProfile.size()), props.iccProfile.data());
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint8_t> row(std::size_t(image.width()) * std::size_t(channels * bytes));
    bool ok = true;
    for (int y = 0; ok && y < image.height(); ++y) {
        const std::uint8_t* in = image.constScanLine(y);
        if (channels == 4) {
            std::memcpy(row.data(), in, row.size());
        } else {
            for (int x = 0; x < image.width(); ++x)
                std::memcpy(row.data() + std::size_t(x) * std::size_t(3 * bytes), in + std::size_t(x) * std::size_t(4 * bytes),
                            std::size_t(3 * bytes));
        }
        ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    if (!ok) throw ExportError::writeFailed(path.filename().string());
}

// ------------------------------------------------------------------ BMP

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void writeAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    stream.flush();
    if (!stream) throw ExportError::writeFailed(path.filename().string());
}

void writeBMPFile(const QImage& source, const WriteProperties& props, const std::filesystem::path& path)
{
    // A 32-bit BITMAPV4 file with explicit channel masks keeps the alpha
    // channel where readers honour it and reads as plain colour elsewhere.
    const QImage image = straightRGBA(source, false);
    const std::uint32_t w = std::uint32_t(image.width()), h = std::uint32_t(image.height());
    const std::uint64_t pixelBytes = std::uint64_t(w) * h * 4;
    if (pixelBytes + 122 > 0xFFFFFFFFull) throw ExportError::writeFailed(path.filename().string());
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(pixelBytes) + 122);
    out.push_back('B');
    out.push_back('M');
    put32(out, std::uint32_t(pixelBytes + 122));
    put32(out, 0);
    put32(out, 122);
    put32(out, 108); // BITMAPV4HEADER
    put32(out, w);
    put32(out, std::uint32_t(-std::int32_t(h))); // top row first
    put16(out, 1);
    put16(out, 32);
    put32(out, 3); // BI_BITFIELDS
    put32(out, std::uint32_t(pixelBytes));
    const std::uint32_t perMetre = props.dpi ? std::uint32_t(*props.dpi / 0.0254 + 0.5) : 0;
    put32(out, perMetre);
    put32(out, perMetre);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0x00FF0000); // red
    put32(out, 0x0000FF00); // green
    put32(out, 0x000000FF); // blue
    put32(out, 0xFF000000); // alpha
    put32(out, 0x73524742); // 'sRGB'
    for (int i = 0; i < 12; ++i) put32(out, 0); // endpoints and gamma
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = image.constScanLine(int(y));
        for (std::uint32_t x = 0; x < w; ++x) {
            out.push_back(in[x * 4 + 2]);
            out.push_back(in[x * 4 + 1]);
            out.push_back(in[x * 4 + 0]);
            out.push_back(in[x * 4 + 3]);
        }
    }
    writeAll(path, out);
}

// ------------------------------------------------------------------ WebP

void writeWebPFile(const QImage& source, const WriteProperties& props, const std::filesystem::path& path)
{
    const QImage image = straightRGBA(source, false);
    std::uint8_t* encoded = nullptr;
    const float quality = float(props.quality.value_or(0.9) * 100);
    const std::size_t size = WebPEncodeRGBA(image.constBits(), image.width(), image.height(),
                                            int(image.bytesPerLine()), quality, &encoded);
    if (size == 0) throw ExportError::writeFailed(path.filename().string());
    std::vector<std::uint8_t> bytes(encoded, encoded + size);
    WebPFree(encoded);
    if (!props.iccProfile.empty()) {
        // The profile goes in through the container's own ICCP chunk.
        WebPData input{bytes.data(), bytes.size()};
        WebPMux* mux = WebPMuxCreate(&input, 1);
        WebPData icc{props.iccProfile.data(), props.iccProfile.size()};
        WebPData output{nullptr, 0};
        const bool ok = mux && WebPMuxSetChunk(mux, "ICCP", &icc, 1) == WEBP_MUX_OK
                        && WebPMuxAssemble(mux, &output) == WEBP_MUX_OK;
        if (mux) WebPMuxDelete(mux);
        if (!ok) throw ExportError::writeFailed(path.filename().string());
        bytes.assign(output.bytes, output.bytes + output.size);
        WebPDataClear(&output);
    }
    writeAll(path, bytes);
}

// ------------------------------------------------------------------ HEIC and AVIF

void writeHEIFFile(const QImage& source, heif_compression_format compression, const WriteProperties& props,
                   const std::filesystem::path& path, const std::string& formatTitle)
{
    const bool alpha = hasTranslucentPixel(source);
    const QImage image = straightRGBA(source, false);
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (!context || heif_context_get_encoder_for_format(context.get(), compression, &rawEncoder).code != heif_error_Ok)
        throw ExportError::encoderUnavailable(formatTitle);
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), int(props.quality.value_or(0.9) * 100 + 0.5));
    heif_image* rawImage = nullptr;
    const int w = image.width(), h = image.height();
    if (heif_image_create(w, h, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          &rawImage).code != heif_error_Ok)
        throw ExportError::writeFailed(path.filename().string());
    std::unique_ptr<heif_image, void (*)(const heif_image*)> picture(rawImage, heif_image_release);
    if (heif_image_add_plane(picture.get(), heif_channel_interleaved, w, h, 8).code != heif_error_Ok)
        throw ExportError::writeFailed(path.filename().string());
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = image.constScanLine(y);
        std::uint8_t* out = plane + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < w; ++x) std::memcpy(out + x * channels, in + x * 4, std::size_t(channels));
    }
    if (!props.iccProfile.empty())
        heif_image_set_raw_color_profile(picture.get(), "prof", props.iccProfile.data(), props.iccProfile.size());
    heif_image_handle* handle = nullptr;
    if (heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr, &handle).code != heif_error_Ok)
        throw ExportError::writeFailed(path.filename().string());
    heif_image_handle_release(handle);
    if (heif_context_write_to_file(context.get(), path.c_str()).code != heif_error_Ok)
        throw ExportError::writeFailed(path.filename().string());
}

// ------------------------------------------------------------------ JPEG 2000

void jp2Silence(const char*, void*) {}

void writeJP2File(const QImage& source, const WriteProperties& props, const std::filesystem::path& path)
{
    const bool alpha = hasTranslucentPixel(source);
    const QImage image = straightRGBA(source, false);
    const int channels = alpha ? 4 : 3;
    const auto w = OPJ_UINT32(image.width()), h = OPJ_UINT32(image.height());
    std::vector<opj_image_cmptparm_t> parameters(static_cast<std::size_t>(channels));
    for (auto& p : parameters) {
        p = {};
        p.dx = p.dy = 1;
        p.w = w;
        p.h = h;
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* picture = opj_image_create(OPJ_UINT32(channels), parameters.data(), OPJ_CLRSPC_SRGB);
    if (!picture) throw ExportError::writeFailed(path.filename().string());
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> pictureOwner(picture, opj_image_destroy);
    picture->x1 = w;
    picture->y1 = h;
    if (alpha) picture->comps[3].alpha = 1;
    for (OPJ_UINT32 y = 0; y < h; ++y) {
        const std::uint8_t* in = image.constScanLine(int(y));
        for (OPJ_UINT32 x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) picture->comps[c].data[y * w + x] = in[x * 4 + OPJ_UINT32(c)];
    }
    // The installed OpenJPEG asserts when asked to write an ICC profile
    // (its encoder never copies the profile into the colour box), so the file
    // is marked sRGB by its enumerated colour space and carries no profile.
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.cp_disto_alloc = 1;
    const double quality = props.quality.value_or(1.0);
    if (quality >= 1.0) {
        settings.tcp_rates[0] = 0; // reversible wavelet, every bit kept
        settings.irreversible = 0;
    } else {
        // Lower quality, higher compression ratio: 1:2 at the top down to 1:100.
        settings.tcp_rates[0] = float(2 + (1.0 - std::max(quality, 0.0)) * 98);
        settings.irreversible = 1;
    }
    settings.tcp_mct = channels >= 3 ? 1 : 0;
    // Each wavelet level halves the image; small images get fewer levels.
    int levels = 1;
    while (levels < 6 && (std::min(w, h) >> levels) >= 1) ++levels;
    settings.numresolution = levels;
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_compress(OPJ_CODEC_JP2), opj_destroy_codec);
    opj_set_error_handler(codec.get(), jp2Silence, nullptr);
    opj_set_warning_handler(codec.get(), jp2Silence, nullptr);
    if (!opj_setup_encoder(codec.get(), &settings, picture)) throw ExportError::writeFailed(path.filename().string());
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    if (!stream) throw ExportError::writeFailed(path.filename().string());
    const bool ok = opj_start_compress(codec.get(), picture, stream) && opj_encode(codec.get(), stream)
                    && opj_end_compress(codec.get(), stream);
    opj_stream_destroy(stream);
    if (!ok) throw ExportError::writeFailed(path.filename().string());
}

// ------------------------------------------------------------------ GIF

void writeGIFFile(const QImage& source, const std::filesystem::path& path)
{
    // 255 colours chosen by median cut; index 255 is transparency for the
    // pixels that are less than half covered.
    const QImage image = straightRGBA(source, false);
    const auto w = unsigned(image.width()), h = unsigned(image.height());
    const std::size_t count = std::size_t(w) * h;
    if (w > 65535 || h > 65535) throw ExportError::writeFailed(path.filename().string());
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    bool transparent = false;
    for (unsigned y = 0; y < h; ++y) {
        const std::uint8_t* in = image.constScanLine(int(y));
        for (unsigned x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            red[i] = in[x * 4];
            green[i] = in[x * 4 + 1];
            blue[i] = in[x * 4 + 2];
            transparent |= in[x * 4 + 3] < 128;
        }
    }
    std::vector<GifColorType> colours(256);
    int colourCount = 255;
    if (GifQuantizeBuffer(w, h, &colourCount, red.data(), green.data(), blue.data(), indices.data(), colours.data())
        == GIF_ERROR)
        throw ExportError::writeFailed(path.filename().string());
    if (transparent)
        for (unsigned y = 0; y < h; ++y) {
            const std::uint8_t* in = image.constScanLine(int(y));
            for (unsigned x = 0; x < w; ++x)
                if (in[x * 4 + 3] < 128) indices[std::size_t(y) * w + x] = 255;
        }
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(256, colours.data()),
                                                                   GifFreeMapObject);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif || !map) throw ExportError::writeFailed(path.filename().string());
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, int(w), int(h), 8, 0, map.get()) == GIF_OK;
    if (ok && transparent) {
        const GifByteType control[4] = {0x01, 0, 0, 255}; // transparency on, index 255
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, int(w), int(h), false, nullptr) == GIF_OK;
    for (unsigned y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, &indices[std::size_t(y) * w], int(w)) == GIF_OK;
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    if (!ok) throw ExportError::writeFailed(path.filename().string());
}

} // namespace

std::set<std::string> writableTypes()
{
    std::set<std::string> types{"public.png", "public.jpeg", "public.tiff", "com.microsoft.bmp", "com.microsoft.ico", "com.apple.icns",
                                "org.webmproject.webp", "public.jpeg-2000", "com.compuserve.gif"};
    // libheif writes HEIC and AVIF only where it was built with their encoders.
    if (heif_have_encoder_for_format(heif_compression_HEVC)) types.insert("public.heic");
    if (heif_have_encoder_for_format(heif_compression_AV1)) types.insert("public.avif");
    return types;
}

void write(const QImage& image, const std::string& utType, bool sixteen, const WriteProperties& properties,
           const std::filesystem::path& path, const std::string& formatTitle)
{
    if (utType == "public.png") return writePNGFile(image, sixteen, properties, path);
    if (utType == "public.jpeg") return writeJPEGFile(image, properties, path);
    if (utType == "public.tiff") return writeTIFFFile(image, sixteen, properties, path);
    if (utType == "com.microsoft.bmp") return writeBMPFile(image, properties, path);
    if (utType == "com.compuserve.gif") return writeGIFFile(image, path);
    if (utType == "public.jpeg-2000") return writeJP2File(image, properties, path);
    if (utType == "org.webmproject.webp") return writeWebPFile(image, properties, path);
    if (utType == "public.heic") return writeHEIFFile(image, heif_compression_HEVC, properties, path, formatTitle);
    if (utType == "public.avif") return writeHEIFFile(image, heif_compression_AV1, properties, path, formatTitle);
    throw ExportError::encoderUnavailable(formatTitle);
}

void writeICO(const std::vector<QImage>& icons, const std::filesystem::path& path,
              const std::function<void(std::size_t added)>& added)
{
    // Each entry is a PNG stream, which every current reader of ICO files
    // accepts and which keeps the alpha channel exactly.
    std::vector<std::vector<std::uint8_t>> payloads;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!icons[i].convertToFormat(QImage::Format_RGBA8888).save(&buffer, "PNG"))
            throw ExportError::writeFailed(path.filename().string());
        payloads.emplace_back(bytes.begin(), bytes.end());
        if (added) added(i + 1);
    }
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, std::uint32_t(icons.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const int side = icons[i].width();
        out.push_back(std::uint8_t(side >= 256 ? 0 : side));
        out.push_back(std::uint8_t(icons[i].height() >= 256 ? 0 : icons[i].height()));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, std::uint32_t(payloads[i].size()));
        put32(out, offset);
        offset += std::uint32_t(payloads[i].size());
    }
    for (const auto& payload : payloads) out.insert(out.end(), payload.begin(), payload.end());
    writeAll(path, out);
}


namespace {

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void appendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& payload)
{
    out.insert(out.end(), type, type + 4);
    putBig32(out, std::uint32_t(payload.size() + 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

/// One channel in the icon format's run-length form: a byte below 0x80
/// copies that many plus one literal bytes, a byte b from 0x80 repeats the
/// next byte b − 125 times (3 … 130).
void appendIconRuns(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& channel)
{
    std::size_t i = 0;
    const std::size_t n = channel.size();
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 130 && channel[i + run] == channel[i]) ++run;
        if (run >= 3) {
            out.push_back(std::uint8_t(run + 125));
            out.push_back(channel[i]);
            i += run;
            continue;
        }
        // Literals up to the next run of three or 128 bytes.
        std::size_t end = i;
        while (end < n && end - i < 128) {
            if (end + 2 < n && channel[end] == channel[end + 1] && channel[end] == channel[end + 2]) break;
            ++end;
        }
        out.push_back(std::uint8_t(end - i - 1));
        out.insert(out.end(), channel.begin() + std::ptrdiff_t(i), channel.begin() + std::ptrdiff_t(end));
        i = end;
    }
}

std::vector<std::uint8_t> iconPNG(const QImage& icon, const std::filesystem::path& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!icon.convertToFormat(QImage::Format_RGBA8888).save(&buffer, "PNG"))
        throw ExportError::writeFailed(path.filename().string());
    return {bytes.begin(), bytes.end()};
}

} // namespace

void writeICNS(const std::vector<QImage>& icons, const std::filesystem::path& path,
               const std::function<void(std::size_t added)>& added)
{
    std::vector<std::uint8_t> body;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const QImage& icon = icons[i];
        const int side = icon.width();
        if (icon.height() != side) throw ExportError::writeFailed(path.filename().string());
        switch (side) {
        // Sizes with a PNG element carry the PNG stream, which keeps alpha
        // and the profile; 48 exists only as run-length RGB with a mask.
        case 16: appendChunk(body, "icp4", iconPNG(icon, path)); break;
        case 32: appendChunk(body, "icp5", iconPNG(icon, path)); break;
        case 64: appendChunk(body, "icp6", iconPNG(icon, path)); break;
        case 128: appendChunk(body, "ic07", iconPNG(icon, path)); break;
        case 256: appendChunk(body, "ic08", iconPNG(icon, path)); break;
        case 512: appendChunk(body, "ic09", iconPNG(icon, path)); break;
        case 1024: appendChunk(body, "ic10", iconPNG(icon, path)); break;
        case 48: {
            const QImage straight = icon.convertToFormat(QImage::Format_RGBA8888);
            std::vector<std::uint8_t> channels[4];
            for (auto& c : channels) c.reserve(std::size_t(side) * std::size_t(side));
            for (int y = 0; y < side; ++y) {
                const std::uint8_t* row = straight.constScanLine(y);
                for (int x = 0; x < side; ++x)
                    for (int c = 0; c < 4; ++c) channels[c].push_back(row[x * 4 + c]);
            }
            std::vector<std::uint8_t> rgb;
            for (int c = 0; c < 3; ++c) appendIconRuns(rgb, channels[c]);
            appendChunk(body, "ih32", rgb);
            appendChunk(body, "h8mk", channels[3]);
            break;
        }
        default: throw ExportError::writeFailed(path.filename().string());
        }
        if (added) added(i + 1);
    }
    std::vector<std::uint8_t> out{'i', 'c', 'n', 's'};
    putBig32(out, std::uint32_t(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    writeAll(path, out);
}

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel()) return true;
    return !hasTranslucentPixel(image);
}

void writePNGBands(int width, int height, const std::function<std::optional<PNGBand>()>& next,
                   const WriteProperties& properties, const std::filesystem::path& path)
{
    const auto fail = [&] { return ExportError::writeFailed(path.filename().string()); };
    FilePtr file = openForWriting(path);
    bool alpha = false;
    auto encoder = std::make_unique<PNGBandEncoder>();
    if (!encoder->info || !pngBandBegin(encoder->png, encoder->info, file.get(), width, height, false, &properties))
        throw fail();
    // Kept while the file is still without alpha, for a start again.
    std::vector<PNGBand> kept;
    std::vector<std::uint8_t> straight(std::size_t(width) * 4);
    const auto writeBand = [&](const PNGBand& band) {
        if (band.image.width() != width || band.image.format() != QImage::Format_RGBA8888_Premultiplied) throw fail();
        for (int y = 0; y < band.image.height(); ++y) {
            const std::uint8_t* row = band.image.constScanLine(y);
            if (alpha) {
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = row + std::size_t(x) * 4;
                    std::uint8_t* o = straight.data() + std::size_t(x) * 4;
                    const unsigned a = p[3];
                    for (int c = 0; c < 3; ++c)
                        o[c] = a == 255 ? p[c] : a ? std::uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a)) : 0;
                    o[3] = std::uint8_t(a);
                }
                row = straight.data();
            }
            if (!pngBandRow(encoder->png, row)) throw fail();
        }
    };
    int rows = 0;
    while (auto band = next()) {
        if (band->top != rows) throw fail();
        rows += band->image.height();
        if (rows > height) throw fail();
        if (!alpha && !band->opaque) {
            // The first translucent band: the file so far has no alpha
            // channel, so it starts again with one.
            alpha = true;
            encoder = std::make_unique<PNGBandEncoder>();
            file = openForWriting(path);
            if (!encoder->info || !pngBandBegin(encoder->png, encoder->info, file.get(), width, height, true, &properties))
                throw fail();
            for (const PNGBand& earlier : kept) writeBand(earlier);
            kept.clear();
        }
        writeBand(*band);
        if (!alpha) kept.push_back(std::move(*band));
    }
    if (rows != height) throw fail();
    if (!pngBandEnd(encoder->png, encoder->info)) throw fail();
    encoder.reset();
    if (std::fflush(file.get()) != 0) throw fail();
}

} // namespace tavrin::fileio::ImageWriters
