#include "SampleImages.h"

#include <gif_lib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <jpeglib.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace sample {

Bytes srgbProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}

std::uint8_t pattern(int x, int y, int c)
{
    switch (c) {
    case 0: return std::uint8_t(20 + x * 50);
    case 1: return std::uint8_t(30 + y * 60);
    case 2: return std::uint8_t(200 - x * 20 - y * 10);
    default: return std::uint8_t(255 - x * 40);
    }
}

// ------------------------------------------------------------------ PNG

namespace {
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void pngFlush(png_structp) {}
} // namespace

Bytes png(int w, int h, int bits, int colorType, const std::vector<std::uint16_t>& samples, const Bytes& icc,
          bool interlaced)
{
    Bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(p, &out, pngWrite, pngFlush);
    png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), bits, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!icc.empty())
        png_set_iCCP(p, info, "test", 0, icc.data(), png_uint_32(icc.size()));
    png_set_pHYs(p, info, 11811, 11811, PNG_RESOLUTION_METER);  // 300 dpi
    png_write_info(p, info);
    const int channels = png_get_channels(p, info);
    const std::size_t rowSamples = std::size_t(w) * std::size_t(channels);
    std::vector<std::vector<std::uint8_t>> rows(std::size_t(h), std::vector<std::uint8_t>(rowSamples * 2));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) {
        auto& row = rows[std::size_t(y)];
        for (std::size_t i = 0; i < rowSamples; ++i) {
            const std::uint16_t v = samples[std::size_t(y) * rowSamples + i];
            if (bits == 16)
                row[2 * i] = std::uint8_t(v >> 8), row[2 * i + 1] = std::uint8_t(v);
            else
                row[i] = std::uint8_t(v);
        }
        pointers.push_back(row.data());
    }
    png_write_image(p, pointers.data());
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out;
}

// ------------------------------------------------------------------ JPEG

Bytes jpeg(int w, int h, int components, const Bytes& samples, const Bytes& icc, int orientation, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    if (orientation) {
        // A minimal Exif block: one IFD with the orientation tag.
        const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                     0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
    }
    if (!icc.empty())
        jpeg_write_icc_profile(&c, icc.data(), unsigned(icc.size()));
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t(y) * std::size_t(w) * std::size_t(components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// ------------------------------------------------------------------ TIFF

Bytes tiff(int w, int h, int samplesPerPixel, int bits, int sampleFormat, int photometric, const Bytes& samples,
           const Bytes& icc, bool tiled, bool alpha)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/t.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    if (!icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    const std::size_t rowBytes = std::size_t(w) * std::size_t(samplesPerPixel) * std::size_t(bits / 8);
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        const std::size_t pixel = std::size_t(samplesPerPixel) * std::size_t(bits / 8);
        std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize(t)));
        for (int ty = 0; ty < h; ty += 16)
            for (int tx = 0; tx < w; tx += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(h, ty + 16); ++y)
                    for (int x = tx; x < std::min(w, tx + 16); ++x)
                        std::memcpy(tile.data() + (std::size_t(y - ty) * 16 + std::size_t(x - tx)) * pixel,
                                    samples.data() + std::size_t(y) * rowBytes + std::size_t(x) * pixel, pixel);
                TIFFWriteTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0);
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
        for (int y = 0; y < h; ++y)
            TIFFWriteScanline(t, const_cast<std::uint8_t*>(samples.data() + std::size_t(y) * rowBytes), std::uint32_t(y), 0);
    }
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ------------------------------------------------------------------ WebP

Bytes webp(int w, int h, const Bytes& rgba, const Bytes& icc)
{
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &encoded);
    if (icc.empty()) {
        Bytes out(encoded, encoded + size);
        WebPFree(encoded);
        return out;
    }
    WebPMux* mux = WebPMuxNew();
    const WebPData image{encoded, size};
    WebPMuxSetImage(mux, &image, 1);
    const WebPData profile{icc.data(), icc.size()};
    WebPMuxSetChunk(mux, "ICCP", &profile, 1);
    WebPData assembled;
    WebPDataInit(&assembled);
    WebPMuxAssemble(mux, &assembled);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    WebPFree(encoded);
    return out;
}

// ------------------------------------------------------------------ HEIF

namespace {
heif_error heifWrite(heif_context*, const void* data, size_t size, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    const auto* b = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), b, b + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}
} // namespace

Bytes heif(const std::string& format, int w, int h, const Bytes& rgb)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    const heif_compression_format compression = format == "avif" ? heif_compression_AV1 : heif_compression_HEVC;
    if (heif_context_get_encoder_for_format(context, compression, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        std::memcpy(plane + y * stride, rgb.data() + std::size_t(y) * std::size_t(w) * 3, std::size_t(w) * 3);
    heif_image_handle* handle = nullptr;
    const heif_error encoded = heif_context_encode_image(context, image, encoder, nullptr, &handle);
    Bytes out;
    if (encoded.code == heif_error_Ok) {
        heif_writer writer{1, heifWrite};
        heif_context_write(context, &writer, &out);
        heif_image_handle_release(handle);
    }
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

// ------------------------------------------------------------------ JPEG 2000

Bytes jpeg2000(int w, int h, const Bytes& rgb)
{
    opj_image_cmptparm_t parameters[3];
    std::memset(parameters, 0, sizeof parameters);
    for (auto& p : parameters) {
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(w);
        p.h = OPJ_UINT32(h);
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(3, parameters, OPJ_CLRSPC_SRGB);
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < w * h; ++i)
            image->comps[c].data[i] = rgb[std::size_t(i) * 3 + std::size_t(c)];
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;  // lossless
    settings.cp_disto_alloc = 1;
    settings.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_setup_encoder(codec, &settings, image);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/t.jp2";
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok)
        throw std::runtime_error("JPEG 2000 encoding failed");
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ------------------------------------------------------------------ GIF

namespace {
int gifWrite(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}
} // namespace

Bytes gif(int w, int h, const std::vector<Bytes>& frames, const Bytes& palette, int transparentIndex)
{
    Bytes out;
    int error = 0;
    GifFileType* g = EGifOpen(&out, gifWrite, &error);
    EGifSetGifVersion(g, true);
    std::vector<GifColorType> colors(256);
    for (std::size_t i = 0; i < palette.size() / 3 && i < 256; ++i)
        colors[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(g, w, h, 8, 0, map);
    for (const Bytes& frame : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 10;
        control.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
        EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
        for (int y = 0; y < h; ++y)
            EGifPutLine(g, const_cast<GifPixelType*>(frame.data() + std::size_t(y) * std::size_t(w)), w);
    }
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    return out;
}

} // namespace sample
