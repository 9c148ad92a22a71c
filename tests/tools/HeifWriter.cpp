// corvalume-heif-writer heic|avif IN.png OUT: makes a HEIC or AVIF photo of a PNG with
// libheif's own encoder, in a process of its own, so the tests that use such photos never
// load libheif themselves and see the program load it. Exit 3: this libheif has no encoder
// for the format.
#include <QImage>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const bool avif = std::string(argv[1]) == "avif";
    const heif_compression_format format = avif ? heif_compression_AV1 : heif_compression_HEVC;
    if (!heif_have_encoder_for_format(format)) return 3;
    const QImage img = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGBA8888);
    if (img.isNull()) return 1;
    std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx.get(), format, &encoder).code != heif_error_Ok) return 3;
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(img.width(), img.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
    heif_image_add_plane(image, heif_channel_interleaved, img.width(), img.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < img.height(); ++y) std::memcpy(plane + y * stride, img.constScanLine(y), size_t(img.width() * 4));
    const bool ok = heif_context_encode_image(ctx.get(), image, encoder, nullptr, nullptr).code == heif_error_Ok &&
                    heif_context_write_to_file(ctx.get(), argv[3]).code == heif_error_Ok;
    heif_image_release(image);
    heif_encoder_release(encoder);
    return ok ? 0 : 1;
}
