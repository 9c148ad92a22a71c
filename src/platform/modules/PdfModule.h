#pragma once
// The one call into the PDF module (Qt Pdf), which the program loads the first time it
// draws a PDF page. Plain types only: neither side owns an object of the other.
#include <cstddef>

extern "C" {

struct CorvalumePdfFirstPage {
    int fd;  // a regular file open for reading at its start; it stays open
    void* context;
    // Given the first page's size in points as displayed (rotation applied, both sides
    // above 0): where to draw it, a buffer of *width x *height premultiplied ARGB32 pixels,
    // *stride bytes a line, that the module fills; null to draw nothing.
    unsigned char* (*target)(void* context, double width, double height, int* pixelWidth, int* pixelHeight,
                             ptrdiff_t* stride);
};

// 1 when the first page was drawn into the target.
using CorvalumePdfFirstPageFunction = int (*)(const CorvalumePdfFirstPage*);
}

inline constexpr const char* kPdfModule = "libcorvalume-pdf.so";
inline constexpr const char* kPdfFirstPageSymbol = "corvalume_pdf_first_page_1";
