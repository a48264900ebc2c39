#include "capture/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/UserError.h"

namespace {

constexpr int Quality = 90;

// libjpeg ends a fatal error in error_exit, which must not return: it jumps
// back into JpegObject::Run, which turns the message number into an exception.
struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

[[noreturn]] void JumpBackToRun(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings (a truncated stream, slightly damaged data) are not failures: the
// picture is taken as decoded.
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

void Create(jpeg_decompress_struct& info) { jpeg_create_decompress(&info); }
void Create(jpeg_compress_struct& info) { jpeg_create_compress(&info); }

// One libjpeg coder object, destroyed with everything it allocated whichever
// way the operation ends.
template <typename Info>
class JpegObject {
public:
    JpegObject()
    {
        jpeg_std_error(&errors_.library);
        errors_.library.error_exit = JumpBackToRun;
        errors_.library.emit_message = IgnoreMessage;
        errors_.library.output_message = IgnoreOutput;
        info_.err = &errors_.library;
        try {
            Run([this] { Create(info_); });
        } catch (...) {
            Destroy();
            throw;
        }
    }
    ~JpegObject() { Destroy(); }
    JpegObject(const JpegObject&) = delete;
    JpegObject& operator=(const JpegObject&) = delete;

    Info& operator*() { return info_; }
    Info* operator->() { return &info_; }

    // Runs `body`, whose libjpeg calls may fail. A failure jumps out of the
    // library's frames and of body's own frame, skipping their destructors:
    // body holds no object with a destructor across a libjpeg call.
    template <typename Body>
    void Run(Body&& body)
    {
        if (setjmp(errors_.jump) != 0)
            throw UserError("JPEG error #" + std::to_string(errors_.library.msg_code));
        body();
    }

private:
    void Destroy() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&info_)); }

    ErrorManager errors_{};
    Info info_{};
};

using Decoder = JpegObject<jpeg_decompress_struct>;
using Encoder = JpegObject<jpeg_compress_struct>;

void SetSource(Decoder& decoder, std::string_view bytes)
{
    jpeg_mem_src(&*decoder, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
}

bool IsInkSource(const jpeg_decompress_struct& info)
{
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

std::uint8_t Product255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Adobe's CMYK files (the usual kind) store the inks inverted: 255 is no ink.
void InksToRgb(const std::uint8_t* inks, std::uint8_t* rgb, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, inks += 4, rgb += 3) {
        const unsigned flip = inverted ? 0 : 255;
        const unsigned paper = inks[3] ^ flip;
        rgb[0] = Product255(inks[0] ^ flip, paper);
        rgb[1] = Product255(inks[1] ^ flip, paper);
        rgb[2] = Product255(inks[2] ^ flip, paper);
    }
}

void DecodeRows(std::string_view bytes, int scaleDenominator, JpegRowSink& sink)
{
    Decoder decoder;
    std::vector<std::uint8_t> inkRow;
    decoder.Run([&] {
        jpeg_decompress_struct& info = *decoder;
        SetSource(decoder, bytes);
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = static_cast<unsigned>(scaleDenominator);
        const bool inks = IsInkSource(info);
        info.out_color_space = inks ? JCS_CMYK : JCS_RGB;
        jpeg_start_decompress(&info);

        const JpegHeader output{static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                                info.num_components, jpeg_has_multiple_scans(&info) != FALSE};
        sink.Begin(output);
        if (inks)
            inkRow.resize(static_cast<std::size_t>(output.width) * 4);
        // The stream is all in memory, so every call gives a row: past the end
        // of a truncated stream the decoder fills in rows and only warns.
        while (info.output_scanline < info.output_height) {
            const int y = static_cast<int>(info.output_scanline);
            JSAMPROW row = inks ? inkRow.data() : sink.RowBuffer(y);
            jpeg_read_scanlines(&info, &row, 1);
            if (inks)
                InksToRgb(inkRow.data(), sink.RowBuffer(y), output.width, info.saw_Adobe_marker);
            sink.RowDone(y);
        }
        // The rows are all there; whatever follows them in the stream is not read.
    });
}

// Decodes straight into a whole picture.
class PictureSink : public JpegRowSink {
public:
    void Begin(const JpegHeader& output) override
    {
        decoded.image.width = output.width;
        decoded.image.height = output.height;
        decoded.image.pixels.resize(static_cast<std::size_t>(output.width) * output.height * 3);
        decoded.progressive = output.progressive;
    }
    std::uint8_t* RowBuffer(int y) override { return decoded.image.Row(y); }
    void RowDone(int) override {}

    DecodedJpeg decoded;
};

// The coded stream grows in a string; the library's own memory destination
// loses track of its buffer when a failure comes after the buffer has grown.
struct StringDestination {
    jpeg_destination_mgr library;
    std::string* bytes;
};

StringDestination& DestinationOf(j_compress_ptr info) { return *reinterpret_cast<StringDestination*>(info->dest); }

// Gives the encoder the part of the string past `used` bytes, enlarged to `size`.
void OfferRoom(j_compress_ptr info, std::size_t used, std::size_t size)
{
    StringDestination& destination = DestinationOf(info);
    bool enlarged = true;
    try {
        destination.bytes->resize(size);
    } catch (const std::bad_alloc&) {
        enlarged = false;
    }
    if (!enlarged)
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    destination.library.next_output_byte = reinterpret_cast<JOCTET*>(destination.bytes->data()) + used;
    destination.library.free_in_buffer = size - used;
}

void StartDestination(j_compress_ptr info)
{
    // About the size of a photograph's stream at this quality, so that it rarely grows.
    const std::size_t expected = static_cast<std::size_t>(info->image_width) * info->image_height / 2;
    OfferRoom(info, 0, std::max<std::size_t>(expected, 16384));
}

boolean GrowDestination(j_compress_ptr info)
{
    const std::size_t full = DestinationOf(info).bytes->size();
    OfferRoom(info, full, full * 2);
    return TRUE;
}

void EndDestination(j_compress_ptr info)
{
    StringDestination& destination = DestinationOf(info);
    destination.bytes->resize(destination.bytes->size() - destination.library.free_in_buffer);
}

} // namespace

JpegHeader ReadJpegHeader(std::string_view bytes)
{
    Decoder decoder;
    JpegHeader header;
    decoder.Run([&] {
        SetSource(decoder, bytes);
        jpeg_read_header(&*decoder, TRUE);
        header = {static_cast<int>(decoder->image_width), static_cast<int>(decoder->image_height),
                  decoder->num_components, jpeg_has_multiple_scans(&*decoder) != FALSE};
    });
    return header;
}

void DecodeJpegRows(std::string_view bytes, JpegRowSink& sink) { DecodeRows(bytes, 1, sink); }

DecodedJpeg DecodeJpeg(std::string_view bytes)
{
    PictureSink sink;
    DecodeRows(bytes, 1, sink);
    return std::move(sink.decoded);
}

RgbImage DecodeJpegScaled(std::string_view bytes, int scaleDenominator)
{
    if (scaleDenominator != 1 && scaleDenominator != 2 && scaleDenominator != 4 && scaleDenominator != 8)
        throw std::invalid_argument("JPEG scale denominator must be 1, 2, 4 or 8");
    PictureSink sink;
    DecodeRows(bytes, scaleDenominator, sink);
    return std::move(sink.decoded.image);
}

std::string EncodeJpeg(const RgbImage& image, bool progressive)
{
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(std::max(image.height, 0)));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<JSAMPROW>(image.Row(y));
    std::string bytes;
    StringDestination destination{{}, &bytes};
    destination.library.init_destination = StartDestination;
    destination.library.empty_output_buffer = GrowDestination;
    destination.library.term_destination = EndDestination;

    Encoder encoder;
    encoder.Run([&] {
        jpeg_compress_struct& info = *encoder;
        info.dest = &destination.library;
        info.image_width = static_cast<JDIMENSION>(std::max(image.width, 0));
        info.image_height = static_cast<JDIMENSION>(std::max(image.height, 0));
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, Quality, TRUE);
        if (progressive)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
            jpeg_write_scanlines(&info, rows.data() + info.next_scanline, info.image_height - info.next_scanline);
        jpeg_finish_compress(&info);
    });
    return bytes;
}
