#pragma once

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <optional>

// The image data of a PNG file (its IDAT chunks), filtered and deflated on every core. The
// image is cut into bands of rows; each band is filtered and compressed on its own and ends on a
// byte boundary, so the bands join into the one standard zlib stream every decoder reads.
//
// Screen content and photographs want opposite settings: flat panels and text repeat, so the
// Sub filter and a real match search win there; photos, maps and video stills barely repeat,
// and a search spends most of the time only to find matches that cost more than the literals
// they replace. Each band is judged by how much of its Sub-filtered data is zero: desktop-like
// bands are searched for matches (zlib level 3) with the preceding band's tail as dictionary;
// photo-like rows get the best of the Sub, Up, Average and Paeth filters, and their band is
// Huffman coded without a match search.
namespace PngImageData {

// `image` is Format_RGB32 (written as 8-bit RGB) or Format_ARGB32 (8-bit RGBA, straight alpha).
// The result is `before`, the image's IDAT chunks and `after` in one array, made in one piece
// once the compression is done; nothing for another format or when memory runs out. The memory
// the compression works in is mapped for it, kept for the next encode while captures follow each
// other, and given back a few seconds after the last (with an application event loop running).
std::optional<QByteArray> encode(const QImage& image, const QByteArray& before, const QByteArray& after);

// The bytes of working memory kept for the next encode now.
std::size_t keptWorkingMemory();

} // namespace PngImageData
