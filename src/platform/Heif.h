#pragma once
// libheif, loaded the first time a HEIC or AVIF picture is met rather than at start: the
// library brings its HEVC and AV1 codecs, whose loading and start-up code would otherwise
// delay every window, though most sessions never meet such a picture.
#include <QString>
#include <libheif/heif.h>

namespace platform {

#define CORVALUME_HEIF_FUNCTIONS(X)                                                                          \
    X(context_alloc) X(context_free) X(context_read_from_memory_without_copy) X(context_read_from_reader)   \
    X(context_get_primary_image_handle) X(image_handle_release) X(image_handle_has_alpha_channel)           \
    X(image_handle_get_width) X(image_handle_get_height) X(image_handle_get_ispe_width)                     \
    X(image_handle_get_ispe_height) X(image_handle_get_number_of_thumbnails)                                \
    X(image_handle_get_list_of_thumbnail_IDs) X(image_handle_get_thumbnail) X(decode_image)                  \
    X(image_release) X(image_get_plane_readonly) X(image_get_width) X(image_get_height)

// The functions in use, heif_context_alloc as context_alloc and so on.
struct HeifLibrary {
#define CORVALUME_HEIF_MEMBER(name) decltype(&::heif_##name) name = nullptr;
    CORVALUME_HEIF_FUNCTIONS(CORVALUME_HEIF_MEMBER)
#undef CORVALUME_HEIF_MEMBER
};

// Loads the library once, from any thread. Null when it cannot be had; *why then names the
// library and the loader's reason, for the person to read.
const HeifLibrary* Heif(QString* why = nullptr);

} // namespace platform
