/*
 * Converts between RgbImage, three bytes per pixel from the top row down, and the BMP file format.
 * EncodeBmp always writes a 24-bit uncompressed bottom-up file with a 40-byte info header.
 * DecodeBmp reads 24- and 32-bit uncompressed files and 32-bit bit-field files whose masks each
 * pick one whole byte, checking every size against the data before it reads pixels. The file
 * functions wrap these with the locked file helpers, and BitmapFileToJpeg chains a BMP read into a
 * JPEG write.
 */
#include "capture/BmpFile.h"

#include <cstdint>
#include <cstring>

#include "capture/JpegCodec.h"
#include "platform/FileLock.h"
#include "platform/UserError.h"

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
constexpr std::size_t CoreHeaderSize = 12;
constexpr std::size_t MasksSize = 12;
constexpr std::uint32_t Uncompressed = 0;  // BI_RGB
constexpr std::uint32_t BitFields = 3;     // BI_BITFIELDS
constexpr std::int32_t PixelsPerMetre = 3780;  // 96 dots per inch, the usual screen

// All header fields of a BMP file are little-endian: the low byte comes first.
void PutU16(char* at, std::uint16_t value)
{
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void PutU32(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint16_t U16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::uint32_t U32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // The bytes are read from the highest address down, so that byte 0 ends up lowest: the bytes
    // 01 02 00 00 give 0x0201.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Rows of a BMP file are padded to whole 32-bit words.
std::uint64_t RowStride(std::uint64_t width, unsigned bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

[[noreturn]] void ThrowDamaged() { throw UserError("Bitmap image is not valid"); }

[[noreturn]] void ThrowUnsupported(unsigned bitsPerPixel, std::uint32_t compression)
{
    throw UserError("Bitmap image format is not supported (" + std::to_string(bitsPerPixel) +
                    " bits per pixel, compression " + std::to_string(compression) + ")");
}

// Where red, green and blue sit within one pixel of the file.
struct PixelLayout {
    unsigned bytes;
    unsigned red;
    unsigned green;
    unsigned blue;
};

// The byte a one-byte-wide colour mask selects, or -1.
int MaskedByte(std::uint32_t mask)
{
    // Example: 0x00FF0000 gives byte 2; a mask covering part of a byte or several bytes gives -1.
    for (int i = 0; i < 4; ++i)
        if (mask == 0xFFu << (8 * i))
            return i;
    return -1;
}

PixelLayout LayoutOf(std::string_view bytes, unsigned bitsPerPixel, std::uint32_t compression)
{
    // Uncompressed files store each pixel as blue, green, red, so red is the third byte.
    if (bitsPerPixel == 24 && compression == Uncompressed)
        return {3, 2, 1, 0};
    if (bitsPerPixel == 32 && compression == Uncompressed)
        return {4, 2, 1, 0};
    if (bitsPerPixel == 32 && compression == BitFields) {
        // The masks follow a BITMAPINFOHEADER or are the first fields past it in the later headers.
        const std::size_t masks = FileHeaderSize + InfoHeaderSize;
        if (bytes.size() < masks + MasksSize)
            ThrowDamaged();
        const int red = MaskedByte(U32(bytes, masks));
        const int green = MaskedByte(U32(bytes, masks + 4));
        const int blue = MaskedByte(U32(bytes, masks + 8));
        // Masks that do not select one whole byte each are refused as unsupported.
        if (red < 0 || green < 0 || blue < 0)
            ThrowUnsupported(bitsPerPixel, compression);
        return {4, static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue)};
    }
    // ThrowUnsupported never returns, so no layout is returned for any other format.
    ThrowUnsupported(bitsPerPixel, compression);
}

// The pixel stride is a template argument, so each loop steps by a fixed count.
template <unsigned Bytes>
void ConvertRow(const std::uint8_t* source, std::uint8_t* target, int width, const PixelLayout& layout)
{
    const unsigned red = layout.red;
    const unsigned green = layout.green;
    const unsigned blue = layout.blue;
    for (int x = 0; x < width; ++x, source += Bytes, target += 3) {
        target[0] = source[red];
        target[1] = source[green];
        target[2] = source[blue];
    }
}

void ConvertRows(const std::uint8_t* pixels, std::uint64_t stride, bool bottomUp, const PixelLayout& layout,
                 RgbImage& image)
{
    for (int y = 0; y < image.height; ++y) {
        // In a bottom-up file the last file row is the top of the image: with 4 rows, image row 0
        // reads file row 3.
        const std::uint64_t fileRow = bottomUp ? static_cast<std::uint64_t>(image.height - 1 - y) : y;
        const std::uint8_t* source = pixels + fileRow * stride;
        if (layout.bytes == 3)
            ConvertRow<3>(source, image.Row(y), image.width, layout);
        else
            ConvertRow<4>(source, image.Row(y), image.width, layout);
    }
}

} // namespace

std::string EncodeBmp(const RgbImage& image)
{
    const std::uint64_t stride = RowStride(static_cast<std::uint64_t>(image.width), 24);
    const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(image.height);
    const std::size_t offset = FileHeaderSize + InfoHeaderSize;
    // The buffer starts as zeros, so header fields not written here and the row padding stay zero.
    std::string bytes(offset + pixelBytes, '\0');
    char* header = bytes.data();
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, static_cast<std::uint32_t>(bytes.size()));
    PutU32(header + 10, static_cast<std::uint32_t>(offset));
    char* info = header + FileHeaderSize;
    PutU32(info, InfoHeaderSize);
    PutU32(info + 4, static_cast<std::uint32_t>(image.width));
    // A positive height marks the rows as stored bottom-up, matching the loop below.
    PutU32(info + 8, static_cast<std::uint32_t>(image.height));
    PutU16(info + 12, 1);
    PutU16(info + 14, 24);
    PutU32(info + 16, Uncompressed);
    PutU32(info + 20, static_cast<std::uint32_t>(pixelBytes));
    PutU32(info + 24, PixelsPerMetre);
    PutU32(info + 28, PixelsPerMetre);

    auto* rows = reinterpret_cast<std::uint8_t*>(bytes.data() + offset);
    // Swapping the first and third bytes turns RGB into BGR just as it turns BGR into RGB.
    const PixelLayout bgr{3, 2, 1, 0};  // the same swap both ways
    for (int y = 0; y < image.height; ++y)
        ConvertRow<3>(image.Row(y), rows + static_cast<std::uint64_t>(image.height - 1 - y) * stride, image.width,
                      bgr);
    return bytes;
}

RgbImage DecodeBmp(std::string_view bytes)
{
    if (bytes.size() < FileHeaderSize + InfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        ThrowDamaged();
    const std::uint32_t headerSize = U32(bytes, FileHeaderSize);
    // A 12-byte header holds its sizes in 16-bit fields at other offsets, so it is refused by
    // name, not misread.
    if (headerSize == CoreHeaderSize)
        throw UserError("Bitmap image format is not supported (OS/2 bitmap header)");
    // The header must lie wholly inside the data before the fields after its size are read.
    if (headerSize < InfoHeaderSize || FileHeaderSize + headerSize > bytes.size())
        ThrowDamaged();

    const auto width = static_cast<std::int32_t>(U32(bytes, FileHeaderSize + 4));
    const auto height = static_cast<std::int32_t>(U32(bytes, FileHeaderSize + 8));
    const unsigned bitsPerPixel = U16(bytes, FileHeaderSize + 14);
    const std::uint32_t compression = U32(bytes, FileHeaderSize + 16);
    // Width is read as signed, so a value above 2^31 is rejected as negative; INT32_MIN is refused
    // because negating it below would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        ThrowDamaged();
    const PixelLayout layout = LayoutOf(bytes, bitsPerPixel, compression);

    // A negative height marks a top-down file.
    const bool bottomUp = height > 0;
    const std::int32_t rows = bottomUp ? height : -height;
    const std::uint64_t stride = RowStride(static_cast<std::uint64_t>(width), bitsPerPixel);
    const std::uint64_t pixelsAt = U32(bytes, 10);
    // The pixel offset may not point into the headers or past the end of the data.
    if (pixelsAt < FileHeaderSize + InfoHeaderSize || pixelsAt > bytes.size())
        ThrowDamaged();
    // The last row may come without its padding. Divided, not multiplied, so that no size overflows.
    const std::uint64_t available = bytes.size() - pixelsAt;
    const std::uint64_t lastRow = static_cast<std::uint64_t>(width) * layout.bytes;
    // Example: width 3 at 24 bits with 2 rows has stride 12 and a last row of 9 bytes, so at least
    // 9 + 12 = 21 bytes must follow the pixel offset.
    if (available < lastRow || (available - lastRow) / stride < static_cast<std::uint64_t>(rows - 1))
        ThrowDamaged();

    RgbImage image;
    image.width = width;
    image.height = rows;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) * 3);
    ConvertRows(reinterpret_cast<const std::uint8_t*>(bytes.data()) + pixelsAt, stride, bottomUp, layout, image);
    return image;
}

void WriteBmpFile(const std::string& path, const RgbImage& image) { WriteLockedFile(path, EncodeBmp(image)); }

RgbImage ReadBmpFile(const std::string& path) { return DecodeBmp(LockedFileReader(path).ReadAll()); }

void BitmapFileToJpeg(const std::string& bmpPath, const std::string& jpegPath)
{
    WriteLockedFile(jpegPath, EncodeJpeg(ReadBmpFile(bmpPath), false));
}
