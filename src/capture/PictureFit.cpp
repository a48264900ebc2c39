#include "capture/PictureFit.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "capture/JpegCodec.h"
#include "platform/FileLock.h"

namespace {

// side × numerator ÷ denominator to the nearest integer; rint rounds a half
// to the even integer in the default rounding mode.
int ScaledSide(int side, int numerator, int denominator)
{
    const std::int64_t product = static_cast<std::int64_t>(side) * numerator;
    return static_cast<int>(std::rint(static_cast<double>(product) / denominator));
}

// The source index that target index t shows: floor(t × source ÷ target).
std::vector<int> NearestIndices(int sourceLength, int targetLength)
{
    std::vector<int> indices(static_cast<std::size_t>(targetLength));
    for (int t = 0; t < targetLength; ++t)
        indices[static_cast<std::size_t>(t)] =
            static_cast<int>(static_cast<std::int64_t>(t) * sourceLength / targetLength);
    return indices;
}

// A stretch that is drawn as the source rows come, top row first.
class NearestStretch {
public:
    NearestStretch(int sourceWidth, int sourceHeight, int width, int height) : sourceWidth_(sourceWidth)
    {
        if (width < 1 || height < 1)
            return;
        target_.width = width;
        target_.height = height;
        target_.pixels.resize(static_cast<std::size_t>(width) * height * 3);
        sourceRows_ = NearestIndices(sourceHeight, height);
        for (int column : NearestIndices(sourceWidth, width))
            columnOffsets_.push_back(static_cast<std::size_t>(column) * 3);
    }

    // Draws every target row that shows source row y.
    void TakeSourceRow(const std::uint8_t* row, int y)
    {
        for (; next_ < target_.height && sourceRows_[static_cast<std::size_t>(next_)] == y; ++next_) {
            if (next_ > 0 && sourceRows_[static_cast<std::size_t>(next_ - 1)] == y)
                std::memcpy(target_.Row(next_), target_.Row(next_ - 1), RowBytes());
            else
                PickColumns(row, target_.Row(next_));
        }
    }

    RgbImage& Target() { return target_; }

private:
    std::size_t RowBytes() const { return static_cast<std::size_t>(target_.width) * 3; }

    void PickColumns(const std::uint8_t* source, std::uint8_t* target) const
    {
        if (target_.width == sourceWidth_) {
            std::memcpy(target, source, RowBytes());
            return;
        }
        for (std::size_t offset : columnOffsets_) {
            const std::uint8_t* pixel = source + offset;
            target[0] = pixel[0];
            target[1] = pixel[1];
            target[2] = pixel[2];
            target += 3;
        }
    }

    int sourceWidth_;
    RgbImage target_;
    std::vector<int> sourceRows_;
    std::vector<std::size_t> columnOffsets_;
    int next_ = 0;
};

// Stretches the rows as they are decoded, so that the full-size picture is
// never held: one decoded row at a time and the fitted copy.
class FittingSink : public JpegRowSink {
public:
    FittingSink(int widthBound, int heightBound) : widthBound_(widthBound), heightBound_(heightBound) {}

    void Begin(const JpegHeader& output) override
    {
        progressive_ = output.progressive;
        const PictureSize target = FitSize(output.width, output.height, widthBound_, heightBound_);
        stretch_.emplace(output.width, output.height, target.width, target.height);
        row_.resize(static_cast<std::size_t>(output.width) * 3);
    }
    std::uint8_t* RowBuffer(int) override { return row_.data(); }
    void RowDone(int y) override { stretch_->TakeSourceRow(row_.data(), y); }

    bool Progressive() const { return progressive_; }
    const RgbImage& Fitted() { return stretch_->Target(); }

private:
    int widthBound_;
    int heightBound_;
    bool progressive_ = false;
    std::optional<NearestStretch> stretch_;
    std::vector<std::uint8_t> row_;
};

} // namespace

PictureSize FitSize(int width, int height, int widthBound, int heightBound)
{
    PictureSize target{width, height};
    if (widthBound != 0 && heightBound != 0 && width >= widthBound && height >= heightBound)
        target = {widthBound, heightBound};
    if (width > height)
        target.height = ScaledSide(target.width, height, width);
    else if (width < height)
        target.width = ScaledSide(target.height, width, height);
    else
        target.width = target.height;
    return target;
}

RgbImage StretchNearest(const RgbImage& source, int width, int height)
{
    NearestStretch stretch(source.width, source.height, width, height);
    for (int y = 0; y < source.height; ++y)
        stretch.TakeSourceRow(source.Row(y), y);
    return std::move(stretch.Target());
}

std::string FitJpeg(std::string_view coded, int widthBound, int heightBound)
{
    FittingSink fitting(widthBound, heightBound);
    DecodeJpegRows(coded, fitting);
    return EncodeJpeg(fitting.Fitted(), fitting.Progressive());
}

void FitJpegToBox(const std::string& source, const std::string& destination, int widthBound, int heightBound)
{
    // Read and released before the destination is written: it may be the same file.
    const std::string coded = LockedFileReader(source).ReadAll();
    WriteLockedFile(destination, FitJpeg(coded, widthBound, heightBound));
}
